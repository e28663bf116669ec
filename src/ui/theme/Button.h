#pragma once

#include "ui/theme/Styles.h"

#include <QAbstractButton>

namespace quillary::ui::theme {

class HoverEase;

// A button in one of the named styles: an optional icon and a label in a row, drawn from its
// style alone, easing into its under-the-pointer look over 150 ms. An icon-only button takes
// its tooltip as its accessible name.
class Button final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Button)

public:
    Button(const ButtonStyle* style, QString iconName, const QString& text,
           QWidget* parent = nullptr);

    void setStyle(const ButtonStyle* style);
    const ButtonStyle* style() const { return m_style; }
    void setIconName(QString name);
    void setIconSize(int size);
    // Shown after the label: a small down-chevron, for buttons that open a list.
    void setTrailingIcon(QString name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // 0 at rest, 1 fully under the pointer (for tests and painting).
    qreal hoverProgress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ButtonStyle* m_style;
    QString m_iconName;
    QString m_trailingIcon;
    int m_iconSize = ButtonMetrics::iconSize;
    HoverEase* m_hover;
};

// Makes Enter and Return press the button that has the keyboard, as Space does, for every kind
// of button in the application, ours and Qt's alike (once; later calls do nothing). A button
// that handles Enter itself keeps it; where no button has the keyboard, Enter goes on to what
// takes it (a dialog's default answer, a list's opening of its item) as before.
void pressButtonsWithEnter();
// For a choice among several whose dialog answers Enter itself (a colour swatch, where Enter
// means "Готово"): as a radio button does, it leaves Enter to its dialog.
void leaveEnterToDialog(QAbstractButton* button);

// A colour part of the way from `from` to `to`.
QColor blend(const QColor& from, const QColor& to, qreal progress);

} // namespace quillary::ui::theme
