/*
 * Names a column colour for assistive technology and draws the round button that shows one.
 */
#include "ui/widgets/ColumnColours.h"

#include "ui/theme/Palette.h"

#include <QPainter>

namespace quillary::ui {

QString columnColourName(const QString& value) {
    // Matches the table's spelling, so " #EF4444" finds its entry; text outside the table comes
    // back trimmed and lower-case.
    const QString hex = value.trimmed().toLower();
    for (const NamedColour& colour : kColumnColours) {
        if (hex == QLatin1String(colour.value)) {
            return QString::fromUtf8(colour.name);
        }
    }
    return hex;
}

ColourButton::ColourButton(int diameter, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
    , m_diameter(diameter)
    , m_colour(palette::slate500) {
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void ColourButton::setColour(const QColor& colour) {
    // An invalid colour falls back to the slate the constructor starts with.
    const QColor shown = colour.isValid() ? colour : palette::slate500;
    if (shown != m_colour) {
        m_colour = shown;
        update();
    }
}

void ColourButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(area);
    if (hasFocus()) {
        // The dot keeps its size: the ring goes along its rim.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::cyan400, 1.5));
        // Half the pen's width inward keeps the whole ring inside the widget.
        p.drawEllipse(area.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

} // namespace quillary::ui
