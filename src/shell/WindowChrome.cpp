/*
 * Builds the window's own title controls into the right end of the header and turns presses there
 * into window operations. mountChrome puts it together once: a clock and four buttons share one
 * cluster, an event filter starts window moves from the header, and another keeps the window's
 * smallest size in step with the header's layout. Button clicks and header presses both go through
 * the WindowOps interface, whose Qt implementation acts on the real window and reports failure as
 * false plus a text. The maximise button's icon follows a flag that is read from the window on
 * first showing and on resize, and set after a successful click.
 */
#include "shell/WindowChrome.h"

#include "shell/MainWindow.h"
#include "state/Dates.h"
#include "ui/frame/Header.h"
#include "ui/frame/HeaderParts.h"
#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <QWindow>

namespace quillary::shell {

namespace {

using namespace ui;

// One of the four controls: an icon on a rounded square that lights up under the pointer (or
// with keyboard focus), easing in and out like every control.
class ChromeButton final : public QAbstractButton {
public:
    // `size` fixes the area that takes the pointer, while `iconSize` is only the picture drawn in
    // the middle of it.
    ChromeButton(QString icon, int iconSize, qreal stroke, QSize size, bool danger, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon))
        , m_iconSize(iconSize)
        , m_stroke(stroke)
        , m_danger(danger)
        , m_hover(new theme::HoverEase(this, theme::transitionEasing())) {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Focus comes by Tab only. A click therefore leaves no focus behind, and the button fades
        // again once the pointer goes, since leaveEvent keeps a focused button lit.
        setFocusPolicy(Qt::TabFocus);
    }
    // `scale` falls back to 1.0 when left out, so a plain call also undoes the scale of the icon
    // before it.
    void setIcon(QString icon, int size, qreal scale = 1.0) {
        m_icon = std::move(icon);
        m_iconSize = size;
        m_scale = scale;
        update();
    }
    // Ink of the icon while the button is not lit. Assigning it does not repaint, so it is set
    // right after construction, before the first painting.
    QColor rest = palette::slate400;

protected:
    void enterEvent(QEnterEvent* event) override {
        m_pointer = true;
        m_hover->setOver(true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        m_pointer = false;
        // Pointer and focus each keep the button lit on their own: the one that goes checks
        // whether the other is still there. focusOutEvent does the same with m_pointer.
        m_hover->setOver(hasFocus());
        QAbstractButton::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        m_hover->setOver(true);
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        m_hover->setOver(m_pointer);
        QAbstractButton::focusOutEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        const qreal over = m_hover->progress();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (over > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            const QColor fill = m_danger ? palette::red500 : palette::at(palette::cyan500, 10);
            p.fillPath(path, theme::blend(Qt::transparent, fill, over));
        }
        // The two inks cross-fade: two pictures of the icon, not one per step of the change.
        const int size = qRound(m_iconSize * m_scale);
        // Integer halves keep the picture on whole pixels: a 14 px icon on a 32 px button starts
        // at 9. With size 12 and scale 0.9 the icon is qRound(10.8) = 11 px and starts at 10.
        const QPoint at((width() - size) / 2, (height() - size) / 2);
        // At either end of the fade one opacity is 0 and its picture is skipped. The opacity set
        // here stays on the painter, so the background has to be filled before the first call.
        const auto draw = [&](const QColor& ink, qreal opacity) {
            if (opacity > 0) {
                p.setOpacity(opacity);
                p.drawPixmap(at, theme::icon(m_icon, ink, size, m_stroke, devicePixelRatioF()));
            }
        };
        draw(rest, 1.0 - over);
        draw(m_danger ? palette::white : palette::cyan400, over);
    }

private:
    QString m_icon;
    int m_iconSize;
    qreal m_stroke;
    bool m_danger;
    qreal m_scale = 1.0;
    bool m_pointer = false;
    theme::HoverEase* m_hover;
};

} // namespace

namespace {

// Runs `act` on the window, or says there is none.
template <typename Act> bool onWindow(QWidget* window, QString& error, Act&& act) {
    // The window is held in a QPointer, which turns null when the window is destroyed, so a late
    // call ends here with an error. True means that `act` was called; whatever it returns is not
    // looked at.
    if (!window) {
        error = QStringLiteral("no window");
        return false;
    }
    act(*window);
    return true;
}

// Hands the pointer over to the platform, which moves or resizes the window until the button is
// released.
template <typename Gesture>
bool byPlatform(QWidget* window, QString& error, const char* what, Gesture&& gesture) {
    // windowHandle() is null until the widget has a native window. That case and a refusal by the
    // platform give the same error text.
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || !gesture(*handle)) {
        error = QStringLiteral("the platform did not start %1 the window").arg(QLatin1String(what));
        return false;
    }
    return true;
}

} // namespace

bool QtWindowOps::minimize(QString& error) {
    return onWindow(m_window, error, [](QWidget& w) { w.showMinimized(); });
}

bool QtWindowOps::isMaximized(bool& maximized, QString& error) {
    return onWindow(m_window, error, [&](QWidget& w) { maximized = w.isMaximized(); });
}

bool QtWindowOps::maximize(QString& error) {
    return onWindow(m_window, error, [](QWidget& w) { w.showMaximized(); });
}

bool QtWindowOps::unmaximize(QString& error) {
    return onWindow(m_window, error, [](QWidget& w) { w.showNormal(); });
}

bool QtWindowOps::close(QString& error) {
    return onWindow(m_window, error, [](QWidget& w) { w.close(); });
}

bool QtWindowOps::startDragging(QString& error) {
    return byPlatform(m_window, error, "moving", [](QWindow& w) { return w.startSystemMove(); });
}

bool QtWindowOps::startResizing(Qt::Edges edges, QString& error) {
    return byPlatform(m_window, error, "resizing",
                      [edges](QWindow& w) { return w.startSystemResize(edges); });
}

HeaderClock::HeaderClock(QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Часы"));
    // Qt's default coarse timer may be off by about 5 percent, some 50 ms in each second, which
    // would show as uneven ticking.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HeaderClock::tick);
    // Fills the texts before anyone asks for the size, because sizeHint measures the date.
    tick();
}

void HeaderClock::showEvent(QShowEvent* event) {
    // Counted from the first showing, not aligned to whole seconds.
    if (!m_timer.isActive()) {
        // The texts may date from construction and the first timeout is a second away, so they are
        // renewed before the timer starts. Hiding does not stop the timer, so a later showing
        // finds it active and skips this.
        tick();
        m_timer.start(1000);
    }
    QWidget::showEvent(event);
}

void HeaderClock::tick() {
    // One reading serves both texts, so time and date cannot fall on different sides of midnight.
    const qint64 now = state::nowMillis();
    const std::string clock = state::localClockTime(now);
    m_time = QString::fromStdString(clock);
    m_date = QString::fromStdString(state::formatLocalDate(now, state::DateStyle::LongWithWeekday));
    setAccessibleDescription(m_time + QStringLiteral(", ") + m_date);
    update();
}

QSize HeaderClock::sizeHint() const {
    // The time is measured by a fixed sample rather than m_time, so the width does not depend on
    // the digits shown.
    const QFontMetrics time(theme::font(theme::Family::Mono, 14, 600));
    const QFontMetrics date(theme::font(theme::Family::Sans, 10));
    const int text = std::max(time.horizontalAdvance(QStringLiteral("00:00:00")),
                              date.horizontalAdvance(m_date));
    // 12 px margin, the border, 12 px padding, the icon, an 8 px gap, the text.
    return QSize(12 + 1 + 12 + 16 + 8 + text + 2, 32);
}

void HeaderClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette::at(palette::slate700, 50));
    p.drawLine(12, 2, 12, height() - 3);
    // The icon starts at 25 and the text at 25 + 16 + 8 = 49, as counted in sizeHint.
    const int iconX = 12 + 1 + 12;
    p.drawPixmap(iconX, (height() - 16) / 2,
                 theme::icon(QStringLiteral("clock"), palette::at(palette::cyan400, 60), 16, 2.0,
                             devicePixelRatioF()));
    const QRect text(iconX + 16 + 8, 0, width() - iconX - 16 - 8, height());
    const QFont timeFont = theme::font(theme::Family::Mono, 14, 600);
    const QFont dateFont = theme::font(theme::Family::Sans, 10);
    // Two lines of 14 and 10 px with 2 px between make 26. At the hinted height of 32 the time
    // starts at 3 and the date at 3 + 16 = 19.
    const int block = 14 + 2 + 10;
    const int top = (height() - block) / 2;
    p.setFont(timeFont);
    p.setPen(palette::cyan400);
    p.drawText(QRect(text.x(), top, text.width(), 14), Qt::AlignRight | Qt::AlignVCenter, m_time);
    p.setFont(dateFont);
    p.setPen(palette::slate500);
    p.drawText(QRect(text.x(), top + 16, text.width(), 10), Qt::AlignRight | Qt::AlignVCenter,
               m_date);
}

// `ops` is kept by reference and must outlive the controls. `log` is called without a check, so it
// must hold a function.
WindowControls::WindowControls(WindowOps& ops, Log log, QWidget* parent)
    : QWidget(parent)
    , m_ops(ops)
    , m_log(std::move(log)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* drag =
        new ChromeButton(QStringLiteral("grip-horizontal"), 14, 2.0, QSize(28, 32), false, this);
    drag->rest = palette::slate500;
    drag->setCursor(Qt::SizeAllCursor);
    m_drag = drag;
    m_minimize = new ChromeButton(QStringLiteral("minus"), 14, 2.5, QSize(32, 32), false, this);
    m_maximize =
        new ChromeButton(QStringLiteral("maximize-2"), 13, 2.5, QSize(32, 32), false, this);
    m_close = new ChromeButton(QStringLiteral("x"), 14, 2.5, QSize(32, 32), true, this);
    // The order here is also the order from left to right. The buttons carry no text, so the tip
    // doubles as the name for assistive tools.
    const std::array<std::pair<QAbstractButton*, const char*>, 4> tips = {
        {{m_drag, "Перетащить"},
         {m_minimize, "Свернуть"},
         {m_maximize, "На весь экран"},
         {m_close, "Закрыть"}}};
    for (const auto& [button, tip] : tips) {
        button->setToolTip(QString::fromUtf8(tip));
        button->setAccessibleName(QString::fromUtf8(tip));
        row->addWidget(button);
    }

    // Buttons answer the primary button only: other buttons do nothing here.
    connect(m_drag, &QAbstractButton::pressed, this, [this] {
        // Bound to pressed, not clicked: the platform's move needs the button still held, and a
        // click is only reported on release.
        QString error;
        if (!m_ops.startDragging(error)) {
            m_log(QStringLiteral("Drag failed: ") + error);
        }
    });
    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        QString error;
        if (!m_ops.minimize(error)) {
            m_log(QStringLiteral("Minimize failed: ") + error);
        }
    });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] {
        // Asks the window, not the flag: the flag only chooses the icon.
        QString error;
        bool maximized = false;
        // The query comes first and its failure ends the attempt, so nothing is changed from an
        // unknown state. A window found maximised is restored and the flag becomes false;
        // otherwise it is maximised and the flag becomes true.
        if (!m_ops.isMaximized(maximized, error) ||
            !(maximized ? m_ops.unmaximize(error) : m_ops.maximize(error))) {
            m_log(QStringLiteral("Maximize failed: ") + error);
            return;
        }
        setFlag(!maximized);
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        QString error;
        if (!m_ops.close(error)) {
            m_log(QStringLiteral("Close failed: ") + error);
        }
    });
}

void WindowControls::showEvent(QShowEvent* event) {
    // Only the first showing asks the window; after that, onResized keeps the flag current.
    if (!m_queried) {
        m_queried = true;
        refreshFlag();
    }
    QWidget::showEvent(event);
}

void WindowControls::onResized() {
    refreshFlag();
}

void WindowControls::refreshFlag() {
    QString error;
    bool maximized = false;
    // On failure the last known flag and its icon stay.
    if (m_ops.isMaximized(maximized, error)) { // a failed query is ignored
        setFlag(maximized);
    }
}

void WindowControls::setFlag(bool maximized) {
    m_maximized = maximized;
    // The cast holds because the constructor puts a ChromeButton into m_maximize and nothing else
    // assigns it.
    auto* button = static_cast<ChromeButton*>(m_maximize);
    const QString tip = maximized ? QStringLiteral("Развернуть") : QStringLiteral("На весь экран");
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    if (maximized) {
        button->setIcon(QStringLiteral("square"), 12, 0.9);
    } else {
        button->setIcon(QStringLiteral("maximize-2"), 13);
    }
}

DragArea::DragArea(QWidget* header, WindowOps& ops)
    : QObject(header)
    , m_header(header)
    , m_ops(ops) {
    // Labels and rows pass their presses on to the header, where they are seen.
    header->installEventFilter(this);
}

void DragArea::addNoDragZone(QWidget* zone) {
    // Held as a QPointer: a zone destroyed later becomes null and matches nothing.
    m_noDrag.append(zone);
}

void DragArea::addDragSurface(QWidget* surface) {
    surface->installEventFilter(this);
}

bool DragArea::movesWindow(QWidget* target) const {
    // Climbs from the pressed widget to the header, so a label inside a button counts as the
    // button. A null target, meaning bare header, skips the loop and moves the window.
    for (QWidget* w = target; w && w != m_header; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(w) || w->inherits("QLineEdit") ||
            w->inherits("QComboBox")) {
            return false;
        }
        for (const auto& zone : m_noDrag) {
            if (zone == w) {
                return false;
            }
        }
    }
    return true;
}

bool DragArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_header) {
        return true; // double clicks neither maximise nor restore
    }
    if (event->type() != QEvent::MouseButtonPress) {
        // False lets the event travel on to its widget; only the header's double click is
        // swallowed.
        return false;
    }
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) {
        return false;
    }
    QWidget* target = nullptr;
    if (watched == m_header) {
        // The position is relative to the watched widget, here the header, which is what childAt
        // expects.
        target = m_header->childAt(press->position().toPoint());
        // Gaps inside a no-drag zone belong to it as well.
        for (const auto& zone : m_noDrag) {
            // mapFrom needs the header to be an ancestor of the zone. Hidden zones are passed
            // over, so the space they last covered can still move the window.
            if (zone && zone->isVisible() &&
                zone->rect().contains(zone->mapFrom(m_header, press->position().toPoint()))) {
                return false;
            }
        }
    }
    // An added surface moves the window wherever it is pressed; zones and child widgets are
    // checked for the header alone.
    if (watched != m_header || movesWindow(target)) {
        QString error;
        m_ops.startDragging(error); // a failure here is ignored
    }
    return false;
}

namespace {

// Keeps the window's smallest size at what the header needs.
class HeaderFit final : public QObject {
public:
    HeaderFit(ui::Header& header, MainWindow& window)
        : QObject(&header)
        , m_header(header)
        , m_window(window) {
        header.installEventFilter(this);
        // Sets the minimum at once instead of waiting for the next layout request.
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends this when something in the layout needs new room, for example a child shown,
        // hidden or with a new size hint. It is passed on, as the layout itself needs it too.
        if (event->type() == QEvent::LayoutRequest) {
            fit();
        }
        return false;
    }

private:
    void fit() {
        // The height adds room for the view: a header needing 96 px gives a minimum of 336.
        m_window.setFaceMinimumSize(
            QSize(m_header.narrowestWidth(), m_header.minimumSizeHint().height() + kViewRoom));
    }
    // Below the header, room enough for a view to show a little of itself.
    static constexpr int kViewRoom = 240;
    ui::Header& m_header;
    MainWindow& m_window;
};

} // namespace

// Everything created here is a child of the header or of the cluster inside it and goes with them.
// `ops` is kept by both the controls and the drag filter, so it must outlive the header.
WindowControls* mountChrome(ui::Header& header, MainWindow& window, WindowOps& ops,
                            WindowControls::Log log) {
    auto* cluster = new QWidget(&header);
    auto* row = new QHBoxLayout(cluster);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new HeaderClock(cluster));
    auto* controls = new WindowControls(ops, std::move(log), cluster);
    row->addWidget(controls);
    header.chromeSlot()->addWidget(cluster);
    header.chromeChanged();
    auto* drag = new DragArea(&header, ops);
    // The zones are read once; one that the header gains later has to be added separately.
    for (QWidget* zone : header.noDragZones()) {
        drag->addNoDragZone(zone);
    }
    // The handle inside the cluster starts its own move, so the filter must leave presses there
    // alone.
    drag->addNoDragZone(cluster);
    drag->addDragSurface(header.sortList()->layer());
    // Comes after the cluster is in its slot, because the constructor measures the header straight
    // away.
    new HeaderFit(header, window);
    return controls;
}

} // namespace quillary::shell
