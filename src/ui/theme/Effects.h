#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>

class QPainter;
class QVariantAnimation;
class QWidget;

// The named styles that move or glow, as painters and small drivers the views take.
namespace quillary::ui::theme {

struct CardStyle {
    QColor border;     // at rest
    QColor overBorder; // under the pointer
    QColor glowLow;    // the glow at the start and end of a pulse (or the steady glow)
    QColor glowHigh;   // the glow in the middle of a pulse
    qreal blurLow = 8;
    qreal blurHigh = 20;
    bool pulses = true;
    int pulseMs = 1500;
};

// Cards that glow under the pointer, pulsing on a 1.5 s cycle for as long as it rests there.
const CardStyle& cardHoverGlow();
// Kanban cards: #04222c border, a steady faint glow under the pointer.
const CardStyle& kanbanCard();

// A soft glow of `colour` spreading `blur` pixels around a rounded card.
void paintGlow(QPainter& painter, const QRectF& card, qreal radius, const QColor& colour,
               qreal blur);

// The theme's drop shadows, each a few layers of an offset, a blur, a spread and a colour.
enum class Shadow { Plain, Menu };
// How far a shadow reaches beyond its box on each side.
QMargins shadowReach(Shadow shadow);
// Paints `shadow` around the rounded box (not under it: the box may be translucent).
void paintShadow(QPainter& painter, const QRectF& box, qreal radius, Shadow shadow,
                 qreal opacity = 1.0);

// A soft shadow of `colour` spreading `blur` pixels evenly around a rounded box, drawn from one
// small picture per look whose middle is stretched: a box of any size costs a few image copies.
void paintShadow(QPainter& painter, const QRect& box, int radius, const QColor& colour, int blur);

// Paints at `at` what `draw` paints into a transparent picture of `size`, drawn once and kept
// under `key`, which names all the drawing depends on but the size and the pixel ratio. The
// raster engine fills translucent antialiased shapes slowly, and copies a drawn picture fast:
// for boxes that repeat from widget to widget and from frame to frame.
void paintCached(QPainter& painter, QPoint at, QSize size, const QString& key,
                 const std::function<void(QPainter&)>& draw);

// The views' background: slate-900 under 1 px lines of #06b6d406 every 48 px, counted from
// `origin` (the element's top-left corner, which stays put while its content scrolls). The
// lines are drawn in the colour they make over slate-900, opaque: the raster engine draws
// translucent lines point by point, two hundred times slower.
void paintBackground(QPainter& painter, const QRect& area, QPoint origin = QPoint());
inline constexpr int kGridStep = 48;

// Eases a control's under-the-pointer look: `progress` runs to 1 over 150 ms on `setOver(true)`
// and back to 0 on `setOver(false)`, from wherever it stands, repainting the control each step.
class HoverEase final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverEase)

public:
    HoverEase(QWidget* control, const QEasingCurve& easing);
    void setOver(bool over);
    bool isOver() const { return m_over; }
    qreal progress() const { return m_progress; }
    QVariantAnimation* animation() const { return m_animation; }

private:
    QWidget* m_control;
    qreal m_progress = 0;
    bool m_over = false;
    QVariantAnimation* m_animation;
};

// Drives one card's look: `hover` eases to 1 over 150 ms under the pointer and back when it
// leaves; `pulse` runs 0 → 1 → 0 on the style's cycle while the pointer rests, and stops with it.
// A widget that paints many cards itself follows the pointer on its own and tells the look of
// each card through `setOver` (`followPointer` false); the look then repaints that widget.
class CardLook final : public QObject {
    Q_OBJECT

public:
    CardLook(QWidget* card, const CardStyle& style, bool followPointer = true);
    void setOver(bool over);
    bool isOver() const { return m_hover->isOver(); }
    qreal hover() const { return m_hover->progress(); }
    qreal pulse() const { return m_pulse; }
    bool pulsing() const;
    QColor border() const;
    QColor glow() const;
    qreal glowBlur() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_card;
    const CardStyle& m_style;
    HoverEase* m_hover;
    qreal m_pulse = 0;
    QVariantAnimation* m_pulseAnimation;
};

// Dialog overlays fade in over 0.15 s; dialog panels (and the toast) come in over 0.2 s from
// transparent, 16 px lower and slightly smaller. Played each time the widget is shown.
void fadeIn(QWidget* overlay);
void panelIn(QWidget* panel);

} // namespace quillary::ui::theme
