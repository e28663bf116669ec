#pragma once

#include "ui/widgets/DialogFrame.h"

#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace quillary::ui {

namespace theme {
class Button;
}
class ChooserSwatch;

// Chooses a column's colour over the window: the column colours as a grid of swatches, a field
// for any other colour as "#rrggbb", and "Отмена" and "Готово". The arrows move among the
// swatches and choose as they go, Enter is "Готово", Escape is "Отмена". A field that holds no
// colour shows its text in red and keeps "Готово" from being pressed.
//
// One chooser serves its owner for every colour it asks about: choose() opens it anew each time.
class ColourChooser final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColourChooser)

public:
    explicit ColourChooser(QWidget* window,
                           const QString& heading = QStringLiteral("Цвет столбца"));
    ~ColourChooser() override;

    // Opens on `current`. "Готово" closes the chooser and then hands the colour, as lower-case
    // "#rrggbb", to `onChosen`; "Отмена" only closes it.
    void choose(const QString& current, std::function<void(const QString&)> onChosen);
    void cancel();

    // The colour the field holds, lower-case, or an empty string while it holds none.
    QString colour() const;

    // The controls, for tests and assistive technology alike.
    int swatchCount() const { return static_cast<int>(m_swatches.size()); }
    QAbstractButton* swatch(int index) const;
    QLineEdit* hexField() const { return m_hex; }
    QAbstractButton* doneButton() const;
    QAbstractButton* cancelButton() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow(const QString& text);
    void moveAmongSwatches(int from, int key);
    void done();

    std::vector<ChooserSwatch*> m_swatches;
    QWidget* m_preview = nullptr;
    QLineEdit* m_hex = nullptr;
    theme::Button* m_cancel = nullptr;
    theme::Button* m_done = nullptr;
    QString m_colour;
    std::function<void(const QString&)> m_onChosen;
};

} // namespace quillary::ui
