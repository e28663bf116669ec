#pragma once

#include <QColor>

// The fixed dark palette. The slate names are darker than the common scale of the same names;
// the accents are the sRGB forms of their OKLCH definitions.
namespace quillary::ui::palette {

inline const QColor slate200{0x94, 0xa3, 0xb8};  // card and dialog titles
inline const QColor slate300{0x64, 0x74, 0x8b};  // menu items, column titles
inline const QColor slate400{0x47, 0x55, 0x69};  // secondary text, idle icons
inline const QColor slate500{0x33, 0x41, 0x55};  // muted icons, captions, placeholders
inline const QColor slate600{0x1c, 0x29, 0x38};  // dialog and field borders
inline const QColor slate700{0x15, 0x1c, 0x2c};  // separators and borders, hover fills
inline const QColor slate800{0x0a, 0x0d, 0x16};  // dialog panels, menus
inline const QColor slate900{0x05, 0x08, 0x0d};  // window background
inline const QColor cyan400{0x00, 0xd2, 0xef};   // accent text and icons
inline const QColor cyan500{0x00, 0xb7, 0xd7};   // accent fills and borders
inline const QColor amber400{0xfc, 0xbb, 0x00};  // pin icons, archive accents
inline const QColor amber500{0xf9, 0x9c, 0x00};  // amber fills and borders
inline const QColor red400{0xff, 0x65, 0x68};    // delete and trash accents
inline const QColor red500{0xfb, 0x2c, 0x36};    // close hover, remove badges
inline const QColor green400{0x05, 0xdf, 0x72};  // confirm icons
inline const QColor violet400{0xa6, 0x85, 0xff}; // custom-tag adder under the pointer
inline const QColor violet500{0x8d, 0x54, 0xff}; // custom-tag field focus, hover fill
inline const QColor violet600{0x7f, 0x22, 0xfe}; // custom-tag confirm button
inline const QColor white{0xff, 0xff, 0xff};
inline const QColor black{0x00, 0x00, 0x00};

// Fixed colours of the named styles.
inline const QColor pageBackground{0x03, 0x05, 0x08}; // behind everything
inline const QColor defaultText{0xe2, 0xe8, 0xf0};
inline const QColor accent{0x06, 0xb6, 0xd4};      // primary and cyan buttons, glow, grid
inline const QColor accentHover{0x22, 0xd3, 0xee}; // primary button under the pointer
inline const QColor onAccent{0x06, 0x0a, 0x13};    // text of the primary button
inline const QColor cardBorder{0x04, 0x22, 0x2c};  // kanban and entry cards
inline const QColor scrollThumb{0x0e, 0x74, 0x90};
inline const QColor amberStyle{0xf5, 0x9e, 0x0b};
inline const QColor redStyle{0xef, 0x44, 0x44};
inline const QColor greenStyle{0x10, 0xb9, 0x81};
inline const QColor violetStyle{0x8b, 0x5c, 0xf6};
inline const QColor blueStyle{0x3b, 0x82, 0xf6};
inline const QColor ghostBorder{0x02, 0xf7, 0xff}; // at 35 %

// `colour` at `percent` opacity.
inline QColor at(const QColor& colour, int percent) {
    QColor c = colour;
    c.setAlphaF(percent / 100.0);
    return c;
}

// `colour` with an alpha byte, as the #RRGGBBAA forms of the styles write it.
inline QColor withAlpha(const QColor& colour, int alphaByte) {
    QColor c = colour;
    c.setAlpha(alphaByte);
    return c;
}

} // namespace quillary::ui::palette
