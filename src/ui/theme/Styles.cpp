#include "ui/theme/Styles.h"

#include "ui/theme/Palette.h"

#include <QPointF>
#include <QString>

namespace quillary::ui::theme {

namespace {

using palette::withAlpha;

// The coloured styles: text in the colour, a faint fill and border that firm up under the
// pointer (#RRGGBB14 / #RRGGBB4d, then #RRGGBB26 / #RRGGBB).
ButtonStyle coloured(const QColor& colour) {
    return ButtonStyle{colour, withAlpha(colour, 0x14), withAlpha(colour, 0x4d),
                       colour, withAlpha(colour, 0x26), colour,
                       false};
}

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

const ButtonStyle& primaryButton() {
    static const ButtonStyle style{palette::onAccent,
                                   palette::accent,
                                   palette::accent,
                                   palette::onAccent,
                                   palette::accentHover,
                                   palette::accentHover,
                                   true};
    return style;
}
const ButtonStyle& cyanButton() {
    static const ButtonStyle style = coloured(palette::accent);
    return style;
}
const ButtonStyle& amberButton() {
    static const ButtonStyle style = coloured(palette::amberStyle);
    return style;
}
const ButtonStyle& redButton() {
    static const ButtonStyle style = coloured(palette::redStyle);
    return style;
}
const ButtonStyle& greenButton() {
    static const ButtonStyle style = coloured(palette::greenStyle);
    return style;
}
const ButtonStyle& violetButton() {
    static const ButtonStyle style = coloured(palette::violetStyle);
    return style;
}
const ButtonStyle& blueButton() {
    static const ButtonStyle style = coloured(palette::blueStyle);
    return style;
}
const ButtonStyle& ghostButton() {
    static const ButtonStyle style{palette::slate300,
                                   Qt::transparent,
                                   withAlpha(palette::ghostBorder, 0x59),
                                   palette::slate200,
                                   withAlpha(palette::slate700, 0x80),
                                   palette::slate600,
                                   false};
    return style;
}

QEasingCurve transitionEasing() {
    return bezier(0.4, 0.0, 0.2, 1.0);
}
QEasingCurve standardEase() {
    return bezier(0.25, 0.1, 0.25, 1.0);
}

QString scrollBarStyle(bool board) {
    const QString thumb = board ? QStringLiteral("#1c2938") : QStringLiteral("#0e7490");
    const QString track = board ? QStringLiteral("#080b14") : QStringLiteral("#05080d");
    return QStringLiteral(
               "QScrollBar:vertical { background: %2; width: 6px; margin: 0; }"
               "QScrollBar:horizontal { background: %2; height: 6px; margin: 0; }"
               "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; "
               "min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(thumb, track);
}

} // namespace quillary::ui::theme
