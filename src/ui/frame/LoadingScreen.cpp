/*
 * Paints one centred line of text whose opacity follows a looping animation. Each animation step
 * stores a new opacity and asks for a repaint, and painting only reads the stored value. The
 * animation runs from the show event to the hide event, so a hidden screen causes no repaints.
 */
#include "ui/frame/LoadingScreen.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace quillary::ui {

namespace {

constexpr int kCycleMs = 2000;

// Full to half opacity and back; each half eases with cubic-bezier(0.4, 0, 0.6, 1).
qreal pulseOpacity(qreal progress) {
    // Built once on the first call, since the curve is the same for each frame.
    static const QEasingCurve ease = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.6, 1.0), QPointF(1.0, 1.0));
        return curve;
    }();
    // Progress 0.25 eases 0.5 to 0.5 and gives opacity 0.75; both halves meet at 0.5, and the
    // cycle ends at 1 where it began, so the loop has no jump.
    if (progress < 0.5) {
        return 1.0 - 0.5 * ease.valueForProgress(progress * 2.0);
    }
    return 0.5 + 0.5 * ease.valueForProgress((progress - 0.5) * 2.0);
}

} // namespace

LoadingScreen::LoadingScreen(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new QVariantAnimation(this)) {
    setAccessibleName(QString::fromUtf8(kText));
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(kCycleMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = pulseOpacity(value.toReal());
        update();
    });
}

void LoadingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pulse->start();
}

void LoadingScreen::hideEvent(QHideEvent* event) {
    m_pulse->stop();
    QWidget::hideEvent(event);
}

void LoadingScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Filled before the opacity is set, so only the text fades.
    painter.fillRect(rect(), palette::slate900);
    painter.setFont(theme::font(theme::Family::Mono, 20));
    painter.setOpacity(m_opacity);
    painter.setPen(palette::cyan400);
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(kText));
}

} // namespace quillary::ui
