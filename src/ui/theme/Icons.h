#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace quillary::ui::theme {

// A line icon from the program's set (the file name without ".svg", such as "pin" or "trash-2"),
// drawn `size` logical pixels square in `colour` with strokes `stroke` units wide (of 24), at
// the device pixel ratio given. Drawn once per look and kept.
QPixmap icon(const QString& name, const QColor& colour, int size, qreal stroke = 2.0,
             qreal devicePixelRatio = 1.0);

} // namespace quillary::ui::theme
