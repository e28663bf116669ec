#pragma once

#include "ui/dialogs/SwitcherList.h"
#include "ui/widgets/DialogFrame.h"

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

namespace quillary::ui {

// The quick switcher (Ctrl+P, Ctrl+O) and the command palette (Ctrl+Shift+P): one field over a
// list of what answers it, in the dialogs' frame. The keyboard stays in the field: the arrows
// move the selection, Enter chooses it, Escape closes, and the focus goes back where it was.
// What is listed comes from the finder it is opened with, asked again at every change of the
// field, typed or set through the accessibility interface.
class QuickSwitcher final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickSwitcher)

public:
    enum class Mode { Places, Commands };
    using Finder = std::function<std::vector<SwitcherItem>(const QString& typed)>;

    // `onChoose` is told of the item chosen, after the switcher has closed.
    QuickSwitcher(QWidget* window, std::function<void(const SwitcherItem&)> onChoose);

    // Opens with an empty field in `mode` (or turns to it, already open).
    void open(Mode mode, Finder find);
    Mode mode() const { return m_mode; }
    QLineEdit* field() const { return m_field; }
    SwitcherList* list() const { return m_list; }
    // Closes, and tells of the item on `row`.
    void choose(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::function<void(const SwitcherItem&)> m_onChoose;
    Finder m_find;
    Mode m_mode = Mode::Places;
    QLineEdit* m_field;
    SwitcherList* m_list;
    QLabel* m_hint;
};

} // namespace quillary::ui
