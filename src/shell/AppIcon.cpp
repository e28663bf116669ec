/*
 * Renders one SVG resource into a transparent pixmap per size and gathers them in an icon.
 */
#include "shell/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quillary::shell {

QIcon applicationIcon() {
    QSvgRenderer renderer(QStringLiteral(":/icons/quillary.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace quillary::shell
