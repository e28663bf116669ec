/*
 * Paints a square icon button whose picture and ink follow its checked and hover state, with an
 * outline while it has the focus. The look is fixed at construction and also sets the size.
 */
#include "ui/widgets/IconToggle.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QPainter>

namespace quillary::ui {

IconToggle::IconToggle(Look look, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look)) {
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover); // repaint as the pointer comes and goes
    // Must follow the initialisation of m_look, since sizeHint reads its iconSize.
    setFixedSize(sizeHint());
}

void IconToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isCheckable() && isChecked();
    const QString& name = on ? m_look.checkedIcon : m_look.idleIcon;
    // Checked wins over hover: a checked button keeps its ink under the pointer.
    const QColor& ink = on ? m_look.checked : (underMouse() ? m_look.hover : m_look.idle);
    // A 12 px icon in its 16 px button starts at 2.
    const int offset = (width() - m_look.iconSize) / 2;
    p.drawPixmap(offset, offset, theme::icon(name, ink, m_look.iconSize, 2.0, devicePixelRatioF()));
    if (hasFocus()) {
        // The thin cyan outline that shows where the keyboard is.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::at(palette::cyan400, 30), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusSmall,
                          theme::kRadiusSmall);
    }
}

} // namespace quillary::ui
