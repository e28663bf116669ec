/*
 * Runs the opening, sizing, painting and input handling of an overlay dialog, and builds the small
 * parts dialogs are made of. A dialog puts its layout on panel() and then calls open(), which
 * sizes the panel twice through relayout(): once at its greatest height so fillPanel() can work at
 * the final width, then at the height panelHeight() returns. The fade animation feeds m_shown,
 * which paintEvent() reads for both the darkening and the shadow. Hiding the frame gives the
 * keyboard back to the widget open() remembered.
 */
#include "ui/widgets/DialogFrame.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

namespace quillary::ui {

namespace {

constexpr int kMargin = 16; // the overlay's own padding around the panel
constexpr int kRadius = 12;
constexpr int kShadowBlur = 25;

// The panel itself: slate-800 with its border; its shadow is painted by the overlay.
class Panel final : public QWidget {
public:
    Panel(QWidget* parent, int radius)
        : QWidget(parent)
        , m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette::slate800);
        p.setPen(QPen(palette::slate600, 1));
        // A 1 px pen is centred on its path, so the half-pixel inset puts the line on whole
        // pixels: a panel 100 wide is outlined from 0.5 to 99.5, neither blurred nor clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    int m_radius;
};

} // namespace

DialogFrame::DialogFrame(QWidget* window, int maxWidth, qreal maxHeightShare, int overlayPercent,
                         int panelRadius)
    : QWidget(window)
    , m_panel(new Panel(this, panelRadius))
    , m_maxWidth(maxWidth)
    , m_maxHeightShare(maxHeightShare)
    , m_overlayPercent(overlayPercent)
    , m_fade(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::NoFocus);
    m_fade->setDuration(150);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // Runs for each step of the fade; m_shown goes from 0 to 1 and scales what paintEvent() draws.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toReal();
        update();
    });
    // The panel's own moves and resizes do not repaint the overlay around it, where the shadow
    // lies; eventFilter() does that.
    m_panel->installEventFilter(this);
    hide();
}

// The order matters: the focused widget is noted before the dialog takes the keyboard, and
// m_filling stays set across show() and fillPanel(), so a relayout() caused by a resize in between
// keeps the greatest height. Needs a parent widget, whose rectangle the frame covers.
void DialogFrame::open(QWidget* focus) {
    m_returnFocus = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    m_filling = true;
    relayout();
    show(); // sizes every child now
    raise();
    if (QLayout* layout = m_panel->layout()) {
        // Applies the layout at once instead of at the next event, so fillPanel() finds the
        // children at their real widths.
        layout->activate();
    }
    fillPanel();
    m_filling = false;
    relayout();
    // Set before the first paint, so the overlay does not flash at full strength.
    m_shown = 0;
    m_fade->start();
    theme::panelIn(m_panel);
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

QLineEdit* dialogField(int pixelSize, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFont(theme::font(theme::Family::Sans, pixelSize));
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(5, 8, 13, 128); color: #ffffff;"
                       " border: 1px solid #151c2c; border-radius: 8px; padding: 8px 12px; }"
                       "QLineEdit:focus { border-color: rgba(0, 183, 215, 128); }"));
    // The style sheet above gives no placeholder colour, so it is set through the palette.
    QPalette colours = edit->palette();
    colours.setColor(QPalette::PlaceholderText, palette::slate500);
    edit->setPalette(colours);
    return edit;
}

int layoutHeight(const QLayout* layout, int width) {
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                       : layout->totalSizeHint().height();
}

int DialogFrame::panelHeight(int width, int limit) const {
    const QLayout* layout = m_panel->layout();
    // A panel without a layout has no height to ask for and takes the whole limit.
    return layout ? std::min(layoutHeight(layout, width), limit) : limit;
}

// Centres the panel, leaving kMargin at each side. In an 800 x 600 window with a maximum width of
// 500 and a share of 0.9, the width is 500 and the limit 540; a layout wanting 300 puts the panel
// at (150, 150). In a window 400 wide the panel gets 368. The clamps to 0 keep a tiny window from
// producing negative sizes.
void DialogFrame::relayout() {
    const int width = std::max(0, std::min(m_maxWidth, this->width() - 2 * kMargin));
    const int limit = static_cast<int>(height() * m_maxHeightShare);
    const int height = std::max(0, m_filling ? limit : panelHeight(width, limit));
    m_panel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void DialogFrame::resizeEvent(QResizeEvent* event) {
    relayout();
    QWidget::resizeEvent(event);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panel && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        update(); // the shadow follows the panel as it slides in
    }
    return QWidget::eventFilter(watched, event);
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::at(palette::black, static_cast<int>(m_overlayPercent * m_shown)));
    // The large shadow: 25 px down, 50 px soft.
    p.setOpacity(m_shown);
    // Inset by 12 on each side so the soft edge spreads from within the panel's outline: a 500 x
    // 300 panel at (150, 150) casts from a 476 x 276 rectangle at (162, 187).
    const QRect shadow = m_panel->geometry().translated(0, 25).adjusted(12, 12, -12, -12);
    theme::paintShadow(p, shadow, kRadius, palette::at(palette::black, 25), kShadowBlur);
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
    event->accept(); // a click on the overlay reaches nothing behind it and closes nothing
}

void DialogFrame::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void DialogFrame::hideEvent(QHideEvent* event) {
    // The remembered widget may have been destroyed (the QPointer is then null), hidden, or inside
    // this dialog; in those cases focus is left alone.
    if (m_returnFocus && !isAncestorOf(m_returnFocus) && m_returnFocus->isVisible()) {
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    }
    QWidget::hideEvent(event);
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
    // Keys that nothing in the panel took (Escape among them) stop here.
    event->accept();
}

// Walks the window's circular focus chain from the focused widget, or from the panel when there is
// none, and takes the first usable stop inside the panel. It returns true even after a full round
// without one, so Tab is not passed on to widgets behind the dialog.
bool DialogFrame::focusNextPrevChild(bool next) {
    QWidget* start = focusWidget() ? focusWidget() : m_panel;
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // A widget that hands its focus to another (a spin box's text) is no stop of its own:
        // taking it would give the keyboard straight back to where it came from.
        if (m_panel->isAncestorOf(candidate) && candidate->isVisibleTo(this) &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus) &&
            candidate->focusProxy() == nullptr) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    return true;
}

QScrollArea* scrollingBody(QWidget* content, QWidget* panel) {
    auto* body = new QScrollArea(panel);
    body->setFrameShape(QFrame::NoFrame);
    body->setWidgetResizable(true);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setFocusPolicy(Qt::NoFocus);
    body->viewport()->setAutoFillBackground(false);
    body->verticalScrollBar()->setStyleSheet(theme::scrollBarStyle());
    body->setWidget(content);
    // Has to follow setWidget(), which turns background filling on for the widget it takes over.
    content->setAutoFillBackground(false); // the panel shows through
    return body;
}

DialogBand::DialogBand(Qt::Edge edge, QColor line, QWidget* parent)
    : QWidget(parent)
    , m_edge(edge)
    , m_line(std::move(line)) {
}

void DialogBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Any edge but the top draws along the last row: y = 59 in a band 60 high.
    const int y = m_edge == Qt::TopEdge ? 0 : height() - 1;
    p.fillRect(QRect(0, y, width(), 1), m_line);
}

} // namespace quillary::ui
