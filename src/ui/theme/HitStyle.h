#pragma once

#include "ui/theme/Palette.h"

#include <QColor>

namespace quillary::ui::theme {

// Search hits in shown text: an amber wash behind the matched characters, which are drawn
// brighter than the text around them. The hit the viewer stepped to is washed stronger.
struct HitStyle {
    QColor fill;
    QColor text;
    QColor currentFill;
    qreal radius = 3;
};

inline const HitStyle& hitStyle() {
    static const HitStyle style{palette::at(palette::amber400, 24), palette::white,
                                palette::at(palette::amber400, 50)};
    return style;
}

// `wash` laid over `under`, as one opaque colour (for text engines that draw no translucency).
inline QColor washed(const QColor& under, const QColor& wash) {
    const qreal a = wash.alphaF();
    return QColor::fromRgbF(float(under.redF() * (1 - a) + wash.redF() * a),
                            float(under.greenF() * (1 - a) + wash.greenF() * a),
                            float(under.blueF() * (1 - a) + wash.blueF() * a));
}

} // namespace quillary::ui::theme
