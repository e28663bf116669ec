/*
 * Two things that meet at the keyboard focus: an application-wide filter that lets a plain Enter
 * press the focused button, and a button painted from a ButtonStyle. The filter sees one key event
 * several times, first at the focused widget and then at the parents it climbs to, and carries
 * what it learned at the first stop in two members. The button measures and paints itself from the
 * same font, weight and metrics, so sizeHint() and paintEvent() have to change together. A
 * HoverEase supplies the progress that blend() turns into the colours of a frame.
 */
#include "ui/theme/Button.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace quillary::ui::theme {

namespace {

constexpr const char* kLeavesEnter = "quillaryLeavesEnter";

// Qt's buttons take Space only (a push button Enter too, but only in a QDialog). An Enter that
// reaches the focused button first and that the button leaves unhandled travels on to its
// parents; the first of them it reaches here presses the button instead, before any dialog's
// own Enter could act on it. An Enter that began anywhere else is left alone, even when the
// keyboard has moved to a button meanwhile (a field that closes on Enter hands it on).
class EnterPresses final : public QObject {
public:
    using QObject::QObject;

protected:
    // Qt hands the same event object to each widget on the way up, so comparing addresses is
    // enough to recognise it. For a button in a panel in a dialog, the first call notes the Enter
    // at the button and lets it through; the second, at the panel, clicks.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        QWidget* focus = QApplication::focusWidget();
        const auto* receiver = static_cast<QWidget*>(watched);
        if (receiver == focus) {
            // Where a key's way begins: the button has its own turn at it first.
            auto* button = qobject_cast<QAbstractButton*>(focus);
            const bool takes = button && button->isEnabled() && button->isVisible() &&
                               !button->property(kLeavesEnter).toBool();
            // Another Enter at the focused widget overwrites or clears both, so an old address
            // cannot match a later event that reuses it. m_key is only compared, never read
            // through.
            m_key = takes ? event : nullptr;
            m_button = takes ? button : nullptr;
            return false;
        }
        if (event != m_key) {
            return false;
        }
        // Forgotten before the click, which may open a dialog with its own event loop, whose
        // Enters pass through here too.
        m_key = nullptr;
        if (!m_button || m_button != focus || !receiver->isAncestorOf(focus)) {
            return false;
        }
        // A held Enter presses once; its repeats are still swallowed below, so they do not go on
        // to the dialog.
        if (!key->isAutoRepeat()) {
            m_button->click();
        }
        // Returning true is not enough: Qt offers a filtered key to the next parent for as long as
        // it is unaccepted.
        key->accept();
        return true;
    }

private:
    const QEvent* m_key = nullptr;      // the Enter on its way from the focused button
    QPointer<QAbstractButton> m_button; // that button
};

} // namespace

void leaveEnterToDialog(QAbstractButton* button) {
    button->setProperty(kLeavesEnter, true);
}

void pressButtonsWithEnter() {
    const QString name = QStringLiteral("quillary-enter-presses");
    // The named child of qApp is the mark that the filter is installed. Before the application
    // object exists the call does nothing, so it has to come after that.
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* filter = new EnterPresses(qApp);
    filter->setObjectName(name);
    qApp->installEventFilter(filter);
}

QColor blend(const QColor& from, const QColor& to, qreal progress) {
    const auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    // Premultiplied, so that a transparent end does not drag the colour towards black.
    const qreal alpha = mix(from.alphaF(), to.alphaF());
    // Also keeps zero out of the division below. Halfway from transparent black to opaque red,
    // alpha is 0.5 and red is 0.5 / 0.5 = 1: full red at half strength, where mixing plain
    // channels would give a dark red.
    if (alpha <= 0.0) {
        return Qt::transparent;
    }
    const auto channel = [&](qreal a, qreal b) {
        return mix(a * from.alphaF(), b * to.alphaF()) / alpha;
    };
    QColor c;
    c.setRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
              channel(from.blueF(), to.blueF()), alpha);
    return c;
}

// The style is kept by pointer, not copied, so it has to outlive the button or be replaced through
// setStyle() first.
Button::Button(const ButtonStyle* style, QString iconName, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_iconName(std::move(iconName))
    , m_hover(new HoverEase(this, standardEase())) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(Family::Sans, ButtonMetrics::textSize, ButtonMetrics::weight));
    setFocusPolicy(Qt::StrongFocus);
}

qreal Button::hoverProgress() const {
    return m_hover->progress();
}

void Button::setStyle(const ButtonStyle* style) {
    m_style = style;
    update();
}

void Button::setIconName(QString name) {
    m_iconName = std::move(name);
    updateGeometry();
    update();
}

void Button::setIconSize(int size) {
    m_iconSize = size;
    updateGeometry();
    update();
}

void Button::setTrailingIcon(QString name) {
    m_trailingIcon = std::move(name);
    updateGeometry();
    update();
}

QSize Button::sizeHint() const {
    QFont f = font();
    f.setWeight(m_style->bold ? QFont::Bold : QFont::Medium);
    const QFontMetrics metrics(f);
    // The extra 2 is one pixel of border on each side.
    int width = 2 * ButtonMetrics::paddingX + 2;
    int parts = 0;
    if (!m_iconName.isEmpty()) {
        width += m_iconSize;
        ++parts;
    }
    if (!text().isEmpty()) {
        width += metrics.horizontalAdvance(text());
        ++parts;
    }
    if (!m_trailingIcon.isEmpty()) {
        width += 10;
        ++parts;
    }
    // Gaps stand only between parts: icon, label and chevron make two, a lone icon none. The max
    // covers a button with no parts at all.
    width += std::max(0, parts - 1) * ButtonMetrics::gap;
    const int content = std::max(m_iconSize, metrics.height());
    return QSize(width, content + 2 * ButtonMetrics::paddingY + 2);
}

void Button::enterEvent(QEnterEvent* event) {
    m_hover->setOver(true);
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event) {
    m_hover->setOver(false);
    QAbstractButton::leaveEvent(event);
}

void Button::paintEvent(QPaintEvent*) {
    const ButtonStyle& st = *m_style;
    // A pressed button shows the full hover look at once, without easing.
    const qreal over = isDown() ? 1.0 : m_hover->progress();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the 1 px pen lies on whole pixels instead of smearing over two.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, ButtonMetrics::radius, ButtonMetrics::radius);
    p.fillPath(path, blend(st.fill, st.overFill, over));
    p.setPen(QPen(blend(st.border, st.overBorder, over), 1));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(palette::at(palette::cyan400, 30), 1));
        p.drawRoundedRect(frame.adjusted(-0.0, -0.0, 0, 0), ButtonMetrics::radius,
                          ButtonMetrics::radius);
    }

    const QColor ink = blend(st.text, st.overText, over);
    QFont f = font();
    f.setWeight(st.bold ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    const QSize hint = sizeHint();
    // The hint less padding and border is the width of the content, which is centred in the real
    // width. A button 40 px wider than its hint starts its content 20 px further right than the
    // padding and border alone would.
    int x = (width() - (hint.width() - 2 * ButtonMetrics::paddingX - 2)) / 2;
    const int centre = height() / 2;
    if (!m_iconName.isEmpty()) {
        p.drawPixmap(x, centre - m_iconSize / 2,
                     theme::icon(m_iconName, ink, m_iconSize, 2.0, devicePixelRatioF()));
        x += m_iconSize + ButtonMetrics::gap;
    }
    if (!text().isEmpty()) {
        const int w = QFontMetrics(f).horizontalAdvance(text());
        p.setPen(ink);
        p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += w + ButtonMetrics::gap;
    }
    if (!m_trailingIcon.isEmpty()) {
        p.drawPixmap(x, centre - 5, theme::icon(m_trailingIcon, ink, 10, 2.0, devicePixelRatioF()));
    }
}

} // namespace quillary::ui::theme
