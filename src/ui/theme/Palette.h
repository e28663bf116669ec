#pragma once

#include <QColor>

// The fixed dark palette. The slate names are darker than the common scale of the same names.
namespace quillary::ui::palette {

inline const QColor slate200{0x94, 0xa3, 0xb8};       // card and dialog titles
inline const QColor slate300{0x64, 0x74, 0x8b};       // menu items, column titles
inline const QColor slate400{0x47, 0x55, 0x69};       // secondary text, idle icons
inline const QColor slate500{0x33, 0x41, 0x55};       // muted icons, captions, placeholders
inline const QColor slate600{0x1c, 0x29, 0x38};       // dialog and field borders
inline const QColor slate700{0x15, 0x1c, 0x2c};       // separators and borders
inline const QColor slate800{0x0a, 0x0d, 0x16};       // dialog panels, menus
inline const QColor slate900{0x05, 0x08, 0x0d};       // window background
inline const QColor cyan400{0x00, 0xd2, 0xef};        // accent text and icons
inline const QColor cyan500{0x00, 0xb7, 0xd7};        // accent fills and borders
inline const QColor pageBackground{0x03, 0x05, 0x08}; // behind everything
inline const QColor defaultText{0xe2, 0xe8, 0xf0};

} // namespace quillary::ui::palette
