/*
 * Draws tinted icons from SVG resources behind two caches: one keeps the raw file by name, the
 * other the finished pixmap by its full look, so a new colour or size costs a redraw but no second
 * read. Both are unlocked statics, so calls belong on the GUI thread.
 */
#include "ui/theme/Icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace quillary::ui::theme {

QPixmap icon(const QString& name, const QColor& colour, int size, qreal stroke,
             qreal devicePixelRatio) {
    static QHash<QString, QByteArray> sources;
    static QHash<QString, QPixmap> drawn;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name, colour.name(QColor::HexArgb))
                            .arg(size)
                            .arg(stroke)
                            .arg(devicePixelRatio);
    if (const auto it = drawn.constFind(key); it != drawn.constEnd()) {
        return *it;
    }
    auto source = sources.constFind(name);
    if (source == sources.constEnd()) {
        QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
        // A file that fails to open is stored as empty bytes, so it is not tried again and its
        // icon comes out fully transparent.
        source =
            sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    // Tinted here: the set draws in "currentColor" with a stroke width of 2.
    QByteArray svg = *source;
    // HexRgb drops the alpha, so it comes back below as stroke-opacity, beside widths written
    // exactly as "2".
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    svg.replace("stroke-width=\"2\"", QByteArray("stroke-width=\"") + QByteArray::number(stroke) +
                                          "\" stroke-opacity=\"" +
                                          QByteArray::number(colour.alphaF()) + "\"");
    QSvgRenderer renderer(svg);
    // Size 10 at ratio 1.5 gives 15 physical pixels; the ratio is set on the pixmap only after
    // painting in them.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    drawn.insert(key, pixmap);
    return pixmap;
}

} // namespace quillary::ui::theme
