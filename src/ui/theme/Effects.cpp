/*
 * Paints the theme's glows, shadows and grid background, and drives the animations behind hovering
 * cards and opening dialogs. The painters save work by reuse: shadows stretch a kept tile, and
 * paintCached() keeps whole pictures in Qt's pixmap cache. CardLook joins a HoverEase with a
 * looping pulse, and its border(), glow() and glowBlur() are computed from both when asked, so a
 * card's paint code only reads them after the update() that each step requests. The entrance
 * functions put a temporary opacity effect on a widget and take it off at the end.
 */
#include "ui/theme/Effects.h"

#include "ui/theme/Button.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <qdrawutil.h>

namespace quillary::ui::theme {

using palette::withAlpha;

// One shared instance, built on first use; CardLook keeps a reference to its style, so a style has
// to live as long as the looks using it. The pulse takes the glow from alpha 0x26 (about 15%) to
// 0x59 (about 35%) while the blur grows from 8 to 20.
const CardStyle& cardHoverGlow() {
    static const CardStyle style{palette::cardBorder,
                                 withAlpha(palette::accent, 0x66),
                                 withAlpha(palette::accent, 0x26),
                                 withAlpha(palette::accent, 0x59),
                                 8,
                                 20,
                                 true,
                                 1500};
    return style;
}

// Low and high values are equal, so the glow is the same at whatever pulse value. With pulses
// false, setOver() does not start the pulse animation, and its zero duration is not used.
const CardStyle& kanbanCard() {
    static const CardStyle style{palette::cardBorder,
                                 withAlpha(palette::accent, 0x66),
                                 withAlpha(palette::accent, 0x1a),
                                 withAlpha(palette::accent, 0x1a),
                                 12,
                                 12,
                                 false,
                                 0};
    return style;
}

void paintGlow(QPainter& painter, const QRectF& card, qreal radius, const QColor& colour,
               qreal blur) {
    // A card at rest has a fully transparent glow, so this skips the rings for it.
    if (colour.alpha() == 0 || blur <= 0) {
        return;
    }
    // Rings of falling strength stand in for a blurred shadow.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // About one ring per two pixels of blur, and at least three. The rings are filled shapes that
    // also cover the card's own area, so the card is to be painted after its glow.
    const int steps = std::max(3, static_cast<int>(blur / 2));
    for (int i = steps; i >= 1; --i) {
        const qreal spread = blur * i / steps;
        QColor ring = colour;
        // With blur 20 there are 10 rings: the outermost, 20 px out, has 0.02 of the colour's
        // alpha and the innermost, 2 px out, 0.2. All ten overlap next to the card, where their
        // shares sum to 1.1, close to the full colour.
        ring.setAlphaF(colour.alphaF() * (1.0 - static_cast<qreal>(i - 1) / steps) / steps * 2.0);
        painter.setBrush(ring);
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), radius + spread,
                                radius + spread);
    }
    painter.restore();
}

void paintShadow(QPainter& painter, const QRect& box, int radius, const QColor& colour, int blur) {
    // However far a ring spreads, its corner curve ends blur + radius from the tile's edge, so
    // corners of this size hold all that varies and the one-pixel middle can be stretched. Radius
    // 8 and blur 15 give corners of 24 px and a tile of 49.
    const int edge = blur + radius + 1;
    // A handful of looks in all, each kept for the run: a shared cache full of card pictures
    // could drop one and have it drawn again in the middle of a dialog's first frame.
    static QHash<QString, QPixmap> tiles;
    // Whatever the tile's look depends on has to be in this key, or two looks would share one
    // picture. The box's size is left out because only the stretching depends on it.
    const QString key = QStringLiteral("%1|%2|%3").arg(radius).arg(blur).arg(colour.rgba());
    QPixmap& tile = tiles[key];
    if (tile.isNull()) {
        const QSize size(2 * edge + 1, 2 * edge + 1);
        tile = QPixmap(size);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        const QRectF card = QRectF(QPointF(), QSizeF(size)).adjusted(blur, blur, -blur, -blur);
        paintGlow(p, card, radius, colour, blur);
    }
    // Grown by the blur, so that the edge of the card drawn in the tile falls on the edge of the
    // box.
    qDrawBorderPixmap(&painter, box.adjusted(-blur, -blur, blur, blur),
                      QMargins(edge, edge, edge, edge), tile);
}

namespace {

struct ShadowLayer {
    qreal dy;
    qreal blur;
    qreal spread;
};

std::array<ShadowLayer, 2> layersOf(Shadow shadow) {
    if (shadow == Shadow::Menu) {
        return {ShadowLayer{20, 25, -5}, ShadowLayer{8, 10, -6}};
    }
    return {ShadowLayer{10, 15, -3}, ShadowLayer{4, 6, -4}};
}

} // namespace

// For the plain shadow, the first layer gives 15 / 2 - 3 + 1 = 5.5: 6 px at the sides, 16 at the
// bottom with its offset of 10, and nothing at the top, where the offset pulls it under the box.
// The second layer reaches less far, so the margins are 6, 0, 6 and 16.
QMargins shadowReach(Shadow shadow) {
    int side = 0, top = 0, bottom = 0;
    for (const ShadowLayer& layer : layersOf(shadow)) {
        const qreal out = layer.blur / 2 + layer.spread + 1;
        side = std::max(side, static_cast<int>(std::ceil(out)));
        top = std::max(top, static_cast<int>(std::ceil(out - layer.dy)));
        bottom = std::max(bottom, static_cast<int>(std::ceil(out + layer.dy)));
    }
    return QMargins(side, top, side, bottom);
}

void paintShadow(QPainter& painter, const QRectF& box, qreal radius, Shadow shadow, qreal opacity) {
    painter.save();
    // Multiplied, so that an opacity the caller has already set on the painter still counts.
    painter.setOpacity(painter.opacity() * opacity);
    // Around the box only, as a drop shadow is: the box may be translucent.
    QPainterPath around;
    around.addRect(box.marginsAdded(QMarginsF(shadowReach(shadow))).adjusted(-1, -1, 1, 1));
    QPainterPath inside;
    inside.addRoundedRect(box, radius, radius);
    // Intersected with the caller's clip instead of replacing it, so a partial repaint stays
    // within its bounds.
    painter.setClipPath(around.subtracted(inside), Qt::IntersectClip);
    QColor colour = palette::black;
    colour.setAlphaF(0.10);
    for (const ShadowLayer& layer : layersOf(shadow)) {
        // Solid up to half the blur inside the spread box's edge, fading out to half beyond.
        const qreal inset = layer.blur / 2 - layer.spread;
        // The first plain layer has an inset of 7.5 + 3 = 10.5, and its 15 px of blur then end 4.5
        // px outside the box, within what shadowReach() reports. A box 20 px high has no core left
        // for this layer, which is then skipped.
        const QRect core =
            box.translated(0, layer.dy).adjusted(inset, inset, -inset, -inset).toRect();
        if (!core.isEmpty()) {
            paintShadow(painter, core, static_cast<int>(std::max<qreal>(0, radius - inset)), colour,
                        static_cast<int>(layer.blur));
        }
    }
    painter.restore();
}

void paintCached(QPainter& painter, QPoint at, QSize size, const QString& key,
                 const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Size and pixel ratio join the key, so a window moved to a screen of another density gets a
    // sharp picture of its own.
    const QString full =
        QStringLiteral("%1|%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(full, &picture)) {
        // The pixmap is allocated in device pixels, but with its ratio set `draw` still works in
        // logical ones, from 0,0 to `size`.
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // The painter ends with this block, before the pixmap is put in the cache. The cache
            // may drop a picture later, so `draw` can run again for the same key and has to paint
            // the same thing.
            QPainter p(&picture);
            draw(p);
        }
        QPixmapCache::insert(full, picture);
    }
    painter.drawPixmap(at, picture);
}

void paintBackground(QPainter& painter, const QRect& area, QPoint origin) {
    static const QColor line = [] {
        const QColor over = withAlpha(palette::accent, 0x06);
        const QColor under = palette::slate900;
        const auto mix = [&](int a, int b) {
            // Adding 127 rounds to the nearest value instead of down: at alpha 6, a channel of 182
            // over one of 23 makes 27, not 26.
            return (a * over.alpha() + b * (255 - over.alpha()) + 127) / 255;
        };
        return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                      mix(over.blue(), under.blue()));
    }();
    painter.fillRect(area, palette::slate900);
    // Starts on a multiple of the step from the origin, not at the area's edge, so strips
    // repainted separately line up. With the origin at 0, an area from x = 100 starts counting at
    // 96, and its first line inside is at 144.
    const int firstX = origin.x() + ((area.left() - origin.x()) / kGridStep) * kGridStep;
    for (int x = firstX; x <= area.right(); x += kGridStep) {
        painter.fillRect(QRect(x, area.top(), 1, area.height()), line);
    }
    const int firstY = origin.y() + ((area.top() - origin.y()) / kGridStep) * kGridStep;
    for (int y = firstY; y <= area.bottom(); y += kGridStep) {
        painter.fillRect(QRect(area.left(), y, area.width(), 1), line);
    }
}

CardLook::CardLook(QWidget* card, const CardStyle& style, bool followPointer)
    : QObject(card)
    , m_card(card)
    , m_style(style)
    , m_hover(new HoverEase(card, standardEase()))
    , m_pulseAnimation(new QVariantAnimation(this)) {
    if (followPointer) {
        card->setAttribute(Qt::WA_Hover);
        card->installEventFilter(this);
    }
    // 0 → 1 → 0 over one cycle, easing in and out.
    m_pulseAnimation->setDuration(style.pulseMs);
    // Loops until setOver(false) stops it.
    m_pulseAnimation->setLoopCount(-1);
    m_pulseAnimation->setKeyValueAt(0.0, 0.0);
    m_pulseAnimation->setKeyValueAt(0.5, 1.0);
    m_pulseAnimation->setKeyValueAt(1.0, 0.0);
    // The curve bends the whole cycle, not each half: a quarter of the way through, the pulse is
    // at about 0.29 instead of 0.5, and the peak stays in the middle.
    m_pulseAnimation->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pulse = v.toReal();
        if (m_card) {
            m_card->update();
        }
    });
}

bool CardLook::pulsing() const {
    return m_pulseAnimation->state() == QAbstractAnimation::Running;
}

QColor CardLook::border() const {
    return blend(m_style.border, m_style.overBorder, m_hover->progress());
}

QColor CardLook::glow() const {
    // The pulse picks the strength and the hover progress fades it in. On leaving, the pulse falls
    // to 0 at once, so the glow fades out from its low colour.
    const QColor full = blend(m_style.glowLow, m_style.glowHigh, m_pulse);
    return blend(Qt::transparent, full, m_hover->progress());
}

qreal CardLook::glowBlur() const {
    return m_style.blurLow + (m_style.blurHigh - m_style.blurLow) * m_pulse;
}

void CardLook::setOver(bool over) {
    // One crossing can arrive as both a hover and an enter event; the second ends here and does
    // not restart the pulse.
    if (over == m_hover->isOver()) {
        return;
    }
    m_hover->setOver(over);
    if (over && m_style.pulses) {
        m_pulseAnimation->start();
    } else if (!over) {
        m_pulseAnimation->stop();
        // Stopping the animation leaves the last value in place, so it is cleared by hand.
        m_pulse = 0;
    }
}

bool CardLook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_card) {
        const bool enter = event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter;
        const bool leave = event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave;
        if (enter || leave) {
            setOver(enter);
        }
    }
    // The card still gets the event; the filter only listens.
    return QObject::eventFilter(watched, event);
}

HoverEase::HoverEase(QWidget* control, const QEasingCurve& easing)
    : QObject(control)
    , m_control(control)
    , m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(kTransitionMs);
    m_animation->setEasingCurve(easing);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        m_control->update();
    });
}

void HoverEase::setOver(bool over) {
    if (over == m_over) {
        return;
    }
    m_over = over;
    m_animation->stop();
    // Starts from the current progress, so turning back halfway does not jump. From 0.4 it runs
    // down to 0, still over the full duration.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(over ? 1.0 : 0.0);
    m_animation->start();
}

void fadeIn(QWidget* overlay) {
    auto* effect = new QGraphicsOpacityEffect(overlay);
    // Set before the effect is attached, so that the widget does not show at full strength first.
    effect->setOpacity(0.0);
    overlay->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", overlay);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Clearing the effect deletes it. Left on, it would keep sending each repaint of the overlay
    // through an offscreen picture.
    QObject::connect(animation, &QAbstractAnimation::finished, overlay,
                     [overlay] { overlay->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void panelIn(QWidget* panel) {
    auto* effect = new QGraphicsOpacityEffect(panel);
    effect->setOpacity(0.0); // the first frame already shows the start, not a flash of the end
    panel->setGraphicsEffect(effect);
    // The panel's position at the call is where it comes to rest, so it has to be placed before
    // this.
    const QPoint resting = panel->pos();
    panel->move(resting + QPoint(0, 16));
    auto* animation = new QVariantAnimation(panel);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Opened again before this entrance ended, the panel has a new effect and the old one is
    // gone: this animation then stops touching it.
    QObject::connect(animation, &QVariantAnimation::valueChanged, panel,
                     [panel, effect = QPointer<QGraphicsOpacityEffect>(effect), animation,
                      resting](const QVariant& v) {
                         if (!effect) {
                             animation->stop();
                             return;
                         }
                         const qreal t = v.toReal();
                         effect->setOpacity(t);
                         // A quarter of the way along the eased course, the panel is 12 px below
                         // its place.
                         panel->move(resting + QPoint(0, qRound(16 * (1.0 - t))));
                     });
    QObject::connect(animation, &QAbstractAnimation::finished, panel,
                     [panel, effect = QPointer<QGraphicsOpacityEffect>(effect), resting] {
                         // Only the entrance whose effect is still on the panel tidies up; an
                         // earlier one must not remove the effect of a later one.
                         if (effect && panel->graphicsEffect() == effect) {
                             panel->move(resting);
                             panel->setGraphicsEffect(nullptr);
                         }
                     });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace quillary::ui::theme
