#pragma once

#include <QColor>
#include <QEasingCurve>

// The named styles views take. A named style's values win over a view's own for the same
// properties: every button keeps 11 px text and 5 px by 12 px padding wherever it stands.
namespace quillary::ui::theme {

struct ButtonStyle {
    QColor text;
    QColor fill;
    QColor border;
    QColor overText; // under the pointer
    QColor overFill;
    QColor overBorder;
    bool bold = false;
};

// The base every button style shares.
struct ButtonMetrics {
    static constexpr int textSize = 11;
    static constexpr int weight = 500;
    static constexpr int paddingX = 12;
    static constexpr int paddingY = 5;
    static constexpr int gap = 6; // between icon and label
    static constexpr int radius = 8;
    static constexpr int iconSize = 12;
};

const ButtonStyle& primaryButton();
const ButtonStyle& cyanButton();
const ButtonStyle& amberButton();
const ButtonStyle& redButton();
const ButtonStyle& greenButton();
const ButtonStyle& violetButton();
const ButtonStyle& blueButton();
const ButtonStyle& ghostButton();

// Smooth changes: 150 ms; the named styles that animate their own changes use the standard ease.
inline constexpr int kTransitionMs = 150;
QEasingCurve transitionEasing(); // cubic-bezier(0.4, 0, 0.2, 1)
QEasingCurve standardEase();     // cubic-bezier(0.25, 0.1, 0.25, 1)

// Corners.
inline constexpr int kRadiusSmall = 4;
inline constexpr int kRadiusMedium = 6;
inline constexpr int kRadiusLarge = 8;
inline constexpr int kRadiusExtraLarge = 12;

// The thin scroll bars of every scrolling area (thumb #0e7490 on #05080d), as a style sheet;
// `board` gives the board's (thumb #1c2938 on #080b14).
QString scrollBarStyle(bool board = false);

// The dark menus: the header's lists and every context menu share one look.
struct MenuStyle {
    QColor fill;
    QColor border;
    QColor ink;      // item text
    QColor overFill; // the item under the pointer or the keyboard
    QColor disabledInk;
    int radius = kRadiusLarge;
    int padding = 4; // around the items
    int itemRadius = kRadiusMedium;
    int itemPaddingX = 10;
    int itemPaddingY = 6;
    int textSize = 12;
};
const MenuStyle& menuStyle();
// `menuStyle()` as a style sheet for a QMenu (rounded only where the menu's window is
// translucent).
QString menuStyleSheet();

// Qt's own dialogs (the file chooser) in the theme's colours, as a style sheet for the dialog.
QString dialogStyleSheet();

} // namespace quillary::ui::theme
