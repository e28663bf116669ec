/*
 * Shows one timed message box in the bottom right corner of a window. showMessage() stores the
 * text, type and offer, then restarts two clocks: an animation that drives place(), and a
 * single-shot timer that hides the box. place() turns the entry progress into opacity, position
 * and the state of a separate shadow widget; the size comes from textWidth() by way of textRect()
 * and sizeHint(). Those read the message, the offer and the offer button's width, so all three
 * must be set before place() runs. A resize of the window calls place() again with the progress
 * reached so far.
 */
#include "ui/frame/Toast.h"

#include "ui/theme/Effects.h"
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
#include <algorithm>

namespace quillary::ui {

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kGap = 10;
constexpr int kIcon = 16;
constexpr int kCloseSize = 14;
constexpr int kEntryMs = 200;
constexpr int kEntryRise = 16;
constexpr qreal kEntryScale = 0.97;
constexpr int kRadius = 8;
// The widest a toast grows; a longer message wraps.
constexpr int kMaxWidth = 400;

struct Look {
    QColor border;
    QColor fill;
    QColor ink;
    // Points to a string literal in lookOf(), so a copied Look owns nothing here.
    const char* icon;
};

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
        // The cross is drawn 2 px in from each edge, hence the 4 extra pixels; Toast::paintEvent()
        // allows for the same inset when it places the button.
        setFixedSize(kCloseSize + 4, kCloseSize + 4);
        // Has Qt repaint the button when the pointer enters or leaves; the opacity read from
        // underMouse() would go stale otherwise.
        setAttribute(Qt::WA_Hover);
    }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(underMouse() || hasFocus() ? 1.0 : 0.6);
        p.drawPixmap(2, 2,
                     theme::icon(QStringLiteral("x"), ink, kCloseSize, 2.0, devicePixelRatioF()));
    }
};

// The offer beside the message: its label in the toast's colour, semibold, underlined under the
// pointer or with the focus.
class OfferButton final : public QAbstractButton {
public:
    explicit OfferButton(QWidget* parent)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFont(theme::font(theme::Family::Sans, 13, 600));
        hide();
    }
    QColor ink;

    void setLabel(const QString& label) {
        setText(label);
        setAccessibleName(label);
        // Leaves 6 px beside the label on each side and 3 px above and below: a label 60 px wide
        // makes a button of 72. Toast::textWidth() subtracts this width from the room for the
        // message.
        setFixedSize(fontMetrics().horizontalAdvance(label) + 12, fontMetrics().height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        f.setUnderline(underMouse() || hasFocus());
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The toast's shadow, painted just beneath it in the window. A widget of its own, so that the
// toast itself takes the pointer only over its box, and clicks beside it reach what is there.
class ToastShadow final : public QWidget {
public:
    explicit ToastShadow(QWidget* window)
        : QWidget(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow(const QRect& box, qreal opacity, qreal scale) {
        m_opacity = opacity;
        m_scale = scale;
        setGeometry(box.marginsAdded(theme::shadowReach(theme::Shadow::Plain)));
        // The box arrives in the window's coordinates and is painted in the shadow's own. pos()
        // must be read after setGeometry(): with a box at x = 100 and a reach of 20 px, the shadow
        // sits at 80 and the box at 20 within it.
        m_box = QRectF(box.translated(-pos()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = m_box.center();
        p.translate(centre);
        p.scale(m_scale, m_scale);
        p.translate(-centre);
        theme::paintShadow(p, m_box, kRadius, theme::Shadow::Plain, m_opacity);
    }

private:
    QRectF m_box;
    qreal m_opacity = 1.0;
    qreal m_scale = 1.0;
};

} // namespace

Toast::Toast(QWidget* window)
    : QWidget(window)
    , m_close(new CloseButton(this))
    , m_offerButton(new OfferButton(this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_entry(new QVariantAnimation(this))
    , m_shadow(new ToastShadow(window)) {
    hide();
    setFont(theme::font(theme::Family::Sans, 14));
    setGraphicsEffect(m_opacity);
    m_life.setSingleShot(true);
    m_life.setTimerType(Qt::PreciseTimer);
    connect(&m_life, &QTimer::timeout, this, &QWidget::hide);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        m_life.stop();
        hide();
    });
    connect(m_offerButton, &QAbstractButton::clicked, this, [this] {
        // Moved out before it runs, because the action may call showMessage(), which overwrites
        // m_offer and would destroy the function in mid-call. The timer is stopped and the toast
        // hidden first for a like reason: done afterwards, they would cut short the message the
        // action shows.
        const auto act = std::exchange(m_offer.act, nullptr);
        m_life.stop();
        hide();
        if (act) {
            act(); // may show the next toast
        }
    });
    // Enters as the dialog panels do: 0.2 s, ease-out, from transparent, 16 px lower and a
    // little smaller.
    m_entry->setDuration(kEntryMs);
    m_entry->setEasingCurve(QEasingCurve::OutCubic);
    m_entry->setStartValue(0.0);
    m_entry->setEndValue(1.0);
    connect(m_entry, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { place(value.toReal()); });
    window->installEventFilter(this);
}

void Toast::place(qreal entered) {
    m_entered = entered;
    m_opacity->setOpacity(entered);
    // Halfway in, the box lies qRound(16 * 0.5) = 8 px below its resting place; at 1.0 it has
    // arrived.
    setGeometry(restingGeometry().translated(0, qRound(kEntryRise * (1.0 - entered))));
    static_cast<ToastShadow*>(m_shadow)->follow(geometry(), entered, scale());
    update();
}

qreal Toast::scale() const {
    // Runs from 0.97 to 1.0, so 0.985 at half way.
    return kEntryScale + (1.0 - kEntryScale) * m_entered;
}

void Toast::showEvent(QShowEvent* event) {
    m_shadow->show();
    // Stacking works between siblings, which is why the shadow is a child of the window and not of
    // the toast.
    m_shadow->stackUnder(this);
    QWidget::showEvent(event);
}

void Toast::hideEvent(QHideEvent* event) {
    m_shadow->hide();
    QWidget::hideEvent(event);
}

void Toast::bringToFront() {
    // The shadow goes first: raised second, it would cover the toast.
    m_shadow->raise();
    raise();
}

void Toast::showMessage(const QString& message, const QString& type, Offer offer) {
    m_message = message;
    m_type = type == QLatin1String("warn") || type == QLatin1String("error")
                 ? type
                 : QStringLiteral("info");
    static_cast<CloseButton*>(m_close)->ink = lookOf(m_type).ink;
    auto* button = static_cast<OfferButton*>(m_offerButton);
    // Read before setVisible() below, since hiding a focused widget takes the focus from it.
    const bool focused = button->hasFocus();
    m_offer = std::move(offer);
    button->ink = lookOf(m_type).ink;
    button->setLabel(m_offer.label);
    button->setVisible(static_cast<bool>(m_offer.act));
    if (focused && !m_offer.act) {
        button->clearFocus();
    }
    setAccessibleName(message);
    // Puts the toast at the transparent start of its entry before it is shown; otherwise a new
    // message could appear for a moment at the opacity the last one had reached.
    place(0.0);
    show();
    bringToFront();
    // start() does nothing on a running animation, so a message that arrives during another's
    // entry needs the stop to begin from zero.
    m_entry->stop();
    m_entry->start();
    m_life.start(m_offer.act ? kOfferLifetimeMs : kLifetimeMs);
    update();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Toast::withdrawOffer() {
    if (!m_offer.act) {
        return;
    }
    // Cleared before place(), which then measures the toast without the button. The life timer is
    // left running.
    m_offer = {};
    m_offerButton->hide();
    if (isVisible()) {
        place(m_entered);
    }
}

int Toast::textWidth() const {
    const QWidget* window = parentWidget();
    const int widest = std::min(kMaxWidth, window ? window->width() - 2 * kMargin : kMaxWidth);
    const int offer = m_offer.act ? m_offerButton->width() + kGap : 0;
    // Everything in the row but the message; sizeHint() adds up the same parts, and the two must
    // agree or the toast outgrows its limit. Without an offer this is 32 + 16 + 10 + 10 + 18 = 86,
    // which leaves 314 of 400 px for text; an 80 px offer button takes 90 more and leaves 224.
    const int around = kPaddingX * 2 + kIcon + kGap + kGap + offer + m_close->width();
    // In a very narrow window the remainder can fall below zero; about eight characters of width
    // are kept even so.
    const int room = std::max(fontMetrics().averageCharWidth() * 8, widest - around);
    return std::min(room, fontMetrics().horizontalAdvance(m_message) + 1);
}

QRect Toast::textRect() const {
    const int width = textWidth();
    // The great height leaves the width as the one limit, so the result is the full height of the
    // wrapped text.
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, width, 100000),
                                                    Qt::TextWordWrap | Qt::AlignLeft, m_message);
    return QRect(kPaddingX + kIcon + kGap, kPaddingY, width, needed.height());
}

QSize Toast::sizeHint() const {
    const QRect text = textRect();
    const int offer = m_offer.act ? m_offerButton->width() + kGap : 0;
    const int width = kPaddingX * 2 + kIcon + kGap + text.width() + kGap + offer + m_close->width();
    const int height = kPaddingY * 2 + std::max(kIcon, text.height());
    return QSize(width, height);
}

QRect Toast::restingGeometry() const {
    const QWidget* window = parentWidget();
    const QSize size = sizeHint();
    // In a window of 1000 by 700, a toast of 300 by 44 rests at 676, 632.
    return QRect(window->width() - kMargin - size.width(),
                 window->height() - kMargin - size.height(), size.width(), size.height());
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    // A hidden toast is skipped because showMessage() places it afresh.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place(m_entered);
    }
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent*) {
    const Look look = lookOf(m_type);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale(), scale());
    p.translate(-centre);
    QPainterPath path;
    // Half a pixel inward, so that the 1 px border, centred on its path, stays inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, look.fill);
    p.setPen(QPen(look.border, 1));
    p.drawPath(path);
    // The icon and the cross stand beside the first line of the message.
    const QRect text = textRect();
    // With a font 20 px high the line's middle is 12 + 10 = 22, so the 16 px icon starts at 14.
    const int firstLine = text.top() + fontMetrics().height() / 2;
    p.drawPixmap(
        kPaddingX, firstLine - kIcon / 2,
        theme::icon(QString::fromLatin1(look.icon), look.ink, kIcon, 2.0, devicePixelRatioF()));
    p.setPen(look.ink);
    p.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_message);
    // The 2 px cancel the button's inset, so the cross itself ends at the padding.
    m_close->move(width() - kPaddingX - m_close->width() + 2, firstLine - m_close->height() / 2);
    // The 6 px cancel the space to the right of the label, so its text ends kGap before the close
    // button.
    m_offerButton->move(m_close->x() - kGap - m_offerButton->width() + 6,
                        firstLine - m_offerButton->height() / 2);
}

} // namespace quillary::ui
