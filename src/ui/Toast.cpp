/*
 * Shows one short message at the bottom right of a window and hides it after a fixed time. A new
 * message reuses the same widget: it stores the text and type, places the widget slightly low and
 * transparent, then starts the entry animation and the single-shot life timer side by side. The
 * resting rectangle is worked out afresh from the stored message and the window's size, so the
 * animation steps and the resize filter agree on it without sharing a saved position. The message
 * therefore has to be stored before anything is placed.
 */
#include "ui/Toast.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quillary::ui {

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kGap = 10;
constexpr int kIcon = 16;
constexpr int kCloseSize = 14;
constexpr int kEntryMs = 200;
constexpr int kEntryRise = 16;

struct Look {
    QColor border;
    QColor fill;
    QColor ink;
    const char* icon;
};

// A type other than "warn" and "error" falls through to the cyan look, so there is no failing
// input.
Look lookOf(const QString& type) {
    using namespace palette;
    if (type == QLatin1String("warn")) {
        return {at(amber500, 50), at(amber500, 10), amber400, "triangle-alert"};
    }
    if (type == QLatin1String("error")) {
        return {at(red500, 50), at(red500, 10), red400, "x"};
    }
    return {at(cyan500, 50), at(cyan500, 10), cyan400, "check"};
}

// The cross that closes the toast: 60 % opacity, full under the pointer.
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Закрыть"));
        setAccessibleName(QStringLiteral("Закрыть"));
        setFixedSize(kCloseSize + 4, kCloseSize + 4);
        setAttribute(Qt::WA_Hover);
    }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Keyboard focus counts like the pointer, so tabbing to the cross shows where the focus
        // is.
        p.setOpacity(underMouse() || hasFocus() ? 1.0 : 0.6);
        p.drawPixmap(2, 2,
                     theme::icon(QStringLiteral("x"), ink, kCloseSize, 2.0, devicePixelRatioF()));
    }
};

} // namespace

Toast::Toast(QWidget* window)
    : QWidget(window)
    , m_close(new CloseButton(this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_entry(new QVariantAnimation(this)) {
    hide();
    setFont(theme::font(theme::Family::Sans, 14));
    setGraphicsEffect(m_opacity);
    m_life.setSingleShot(true);
    // A coarse timer may drift by some five per cent of its interval; this one keeps to the
    // millisecond.
    m_life.setTimerType(Qt::PreciseTimer);
    connect(&m_life, &QTimer::timeout, this, &QWidget::hide);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        m_life.stop();
        hide();
    });
    // Enters as the dialog panels do: 0.2 s, ease-out, from transparent and 16 px lower.
    m_entry->setDuration(kEntryMs);
    m_entry->setEasingCurve(QEasingCurve::OutCubic);
    m_entry->setStartValue(0.0);
    m_entry->setEndValue(1.0);
    connect(m_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        m_opacity->setOpacity(t);
        // At t = 0.25 the toast sits round(16 * 0.75) = 12 px low, and at 1 it rests. Asking for
        // the resting place at each step lets a window resized meanwhile take the toast along.
        setGeometry(restingGeometry().translated(0, qRound(kEntryRise * (1.0 - t))));
    });
    // A child gets no event when its parent is resized, so the toast watches the window itself;
    // `window` must not be null.
    window->installEventFilter(this);
}

void Toast::showMessage(const QString& message, const QString& type) {
    m_message = message;
    m_type = type == QLatin1String("warn") || type == QLatin1String("error")
                 ? type
                 : QStringLiteral("info");
    static_cast<CloseButton*>(m_close)->ink = lookOf(m_type).ink;
    setAccessibleName(message);
    adjustSize();
    setGeometry(restingGeometry().translated(0, kEntryRise));
    m_opacity->setOpacity(0.0);
    show();
    raise();
    // Starting a running animation does nothing, so without the stop a message arriving during the
    // entry would stay where the old animation had got to.
    m_entry->stop();
    m_entry->start();
    // Starting the timer again restarts it, which gives a replacing message its full time.
    m_life.start(kLifetimeMs);
    update();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QSize Toast::sizeHint() const {
    const int text = fontMetrics().horizontalAdvance(m_message);
    // For a text 100 px wide: 32 + 16 + 10 + 100 + 10 + 18 = 186 px.
    const int width = kPaddingX * 2 + kIcon + kGap + text + kGap + m_close->width();
    const int height = kPaddingY * 2 + std::max(kIcon, fontMetrics().height());
    return QSize(width, height);
}

QRect Toast::restingGeometry() const {
    const QWidget* window = parentWidget();
    const QSize size = sizeHint();
    return QRect(window->width() - kMargin - size.width(),
                 window->height() - kMargin - size.height(), size.width(), size.height());
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    // A hidden toast can be skipped, since the next message places it anew.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(restingGeometry());
    }
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent*) {
    const Look look = lookOf(m_type);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The fill is a tint: it sits on a panel so the text stays readable over any view.
    p.fillPath(path, palette::slate800);
    p.fillPath(path, look.fill);
    p.setPen(QPen(look.border, 1));
    p.drawPath(path);
    const int centre = height() / 2;
    p.drawPixmap(
        kPaddingX, centre - kIcon / 2,
        theme::icon(QString::fromLatin1(look.icon), look.ink, kIcon, 2.0, devicePixelRatioF()));
    p.setPen(look.ink);
    const int textX = kPaddingX + kIcon + kGap;
    p.drawText(QRect(textX, 0, width() - textX, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_message);
    // The cross is drawn 2 px inside its button, so moving the button 2 px right puts the cross
    // itself on the padding line.
    m_close->move(width() - kPaddingX - m_close->width() + 2, centre - m_close->height() / 2);
}

} // namespace quillary::ui
