/*
 * Turns palette colours into the looks that views share: button and menu styles as plain structs,
 * easing curves, and style sheet text for Qt's own widgets. Each struct is a function's static,
 * built on the first call and handed out by const reference, so callers share one copy and may
 * keep the reference. The sheet builders read the same structs through css(), so a change to the
 * ghost, primary or menu style reaches both painted views and sheets. dialogStyleSheet() ends with
 * the scroll bar and menu sheets, so one string dresses a whole dialog.
 */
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
    // The values go in by position, in ButtonStyle's field order: text, fill and border at rest,
    // the same three under the pointer, then bold. The alpha bytes come to about 8 % and 30 % at
    // rest, and 15 % for the fill under the pointer.
    return ButtonStyle{colour, withAlpha(colour, 0x14), withAlpha(colour, 0x4d),
                       colour, withAlpha(colour, 0x26), colour,
                       false};
}

// A colour as a style sheet writes it.
QString css(const QColor& colour) {
    // The alpha is written as a byte from 0 to 255, not as a fraction: the ghost border, with
    // alpha 0x59, becomes "rgba(2, 247, 255, 89)". QColor's plain name() would lose it.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself and must end at (1, 1). x is time and y is progress, so
    // x1 and x2 have to stay between 0 and 1 for the curve to give one value at each moment.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

const ButtonStyle& primaryButton() {
    // The text colour is the same in both states; under the pointer only the fill and its matching
    // border change.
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
    // Has no fill until the pointer is over it; then slate700 shows at about half strength and the
    // border turns from translucent to solid.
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
    // Literal colours, so a change in the palette does not reach them: #0e7490 and #05080d equal
    // scrollThumb and slate900, #1c2938 equals slate600.
    const QString thumb = board ? QStringLiteral("#1c2938") : QStringLiteral("#0e7490");
    const QString track = board ? QStringLiteral("#080b14") : QStringLiteral("#05080d");
    // The 3 px radius is half the bar's 6 px, which gives the thumb round ends, and the 24 px
    // minimum keeps it large enough to grab in long content. Zero-sized line controls remove the
    // arrow buttons, and the empty page areas let the track colour show.
    return QStringLiteral(
               "QScrollBar:vertical { background: %2; width: 6px; margin: 0; }"
               "QScrollBar:horizontal { background: %2; height: 6px; margin: 0; }"
               "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; "
               "min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(thumb, track);
}

const MenuStyle& menuStyle() {
    // Only the five colours are given, in field order; the radii, paddings and text size come from
    // the defaults in MenuStyle.
    static const MenuStyle style{palette::slate800, palette::slate700, palette::slate300,
                                 palette::at(palette::slate700, 50), palette::slate500};
    return style;
}

QString menuStyleSheet() {
    const MenuStyle& st = menuStyle();
    // One arg() call takes at most nine strings here, so the first fills %1 to %9 and the second
    // fills %10. That holds only while the inserted text contains no percent sign of its own. Item
    // padding is written vertical first, so the defaults give "6px 10px".
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: %3px;"
                          " padding: %4px; }"
                          "QMenu::item { color: %5; background: transparent; border-radius: %6px;"
                          " padding: %7px %8px; }"
                          "QMenu::item:selected { background: %9; }"
                          "QMenu::item:disabled { color: %10; background: transparent; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }")
        .arg(css(st.fill), css(st.border), QString::number(st.radius), QString::number(st.padding),
             css(st.ink), QString::number(st.itemRadius), QString::number(st.itemPaddingY),
             QString::number(st.itemPaddingX), css(st.overFill))
        .arg(css(st.disabledInk));
}

QString dialogStyleSheet() {
    const ButtonStyle& ghost = ghostButton();
    const ButtonStyle& primary = primaryButton();
    // Two templates, each numbered from %1, are filled separately and joined afterwards, since
    // arg() binds before the plus. A new placeholder must continue its own template's numbers and
    // its value must stand at the same place in the list. In the second template nine values go in
    // first, then %10 to %12: the primary button's hover fill, slate500 and slate700.
    return QStringLiteral(
               "QDialog { background: %1; }"
               "QLabel { color: %2; }"
               "QLineEdit, QComboBox { color: %3; background: %4; border: 1px solid %5;"
               " border-radius: 6px; padding: 4px 8px; selection-background-color: %6; }"
               "QLineEdit:focus, QComboBox:focus { border-color: %7; }"
               "QComboBox::drop-down { border: none; background: transparent; width: 20px; }"
               "QComboBox QAbstractItemView { color: %2; background: %1; border: 1px solid %5;"
               " selection-background-color: %8; selection-color: %3; outline: none; }"
               "QTreeView, QListView { color: %2; background: %4; border: 1px solid %8;"
               " border-radius: 6px; selection-background-color: %6; selection-color: %3;"
               " outline: none; }"
               "QHeaderView { background: %1; }"
               "QHeaderView::section { color: %2; background: %1; border: none;"
               " border-right: 1px solid %8; border-bottom: 1px solid %8; padding: 4px 8px; }"
               "QToolButton { background: transparent; border: 1px solid transparent;"
               " border-radius: 6px; padding: 3px; }"
               "QToolButton:hover, QToolButton:checked { background: %8; border-color: %5; }")
               .arg(css(palette::slate800), css(palette::slate200), css(palette::defaultText),
                    css(palette::slate900), css(palette::slate600),
                    css(palette::at(palette::accent, 35)), css(palette::cyan500),
                    css(palette::slate700)) +
           QStringLiteral(
               "QPushButton { color: %1; background: %2; border: 1px solid %3;"
               " border-radius: %4px; padding: 5px 12px; min-width: 72px; font-size: 12px; }"
               "QPushButton:hover { color: %5; background: %6; border-color: %7; }"
               "QPushButton:default { color: %8; background: %9; border-color: %9;"
               " font-weight: 600; }"
               "QPushButton:default:hover { background: %10; border-color: %10; }"
               "QPushButton:disabled { color: %11; background: transparent; border-color: %12; }")
               .arg(css(ghost.text), css(ghost.fill), css(ghost.border),
                    QString::number(ButtonMetrics::radius), css(ghost.overText),
                    css(ghost.overFill), css(ghost.overBorder), css(primary.text),
                    css(primary.fill))
               .arg(css(primary.overFill), css(palette::slate500), css(palette::slate700)) +
           scrollBarStyle() + menuStyleSheet();
}

} // namespace quillary::ui::theme
