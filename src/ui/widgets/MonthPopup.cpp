/*
 * Draws a month calendar inside its parent window and lets mouse, keyboard or screen reader choose
 * a day. open places it and starts an application-wide event filter that hideEvent takes away
 * again. The shown month, the keyboard's day, the hovered day and the selected day are separate
 * state: moveCurrent changes the keyboard's day and turns the month when needed, while pick stores
 * the selection, hides and emits picked. Painting, hit testing and the accessible objects all go
 * through dayAt and cellRect or the same grid area, so they agree on where a day lies.
 */
#include "ui/widgets/MonthPopup.h"

#include "state/Dates.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/PaintedItemAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <vector>

namespace quillary::ui {

namespace {

// Pixel sizes shared by painting, hit testing and sizeHint. From the top the panel holds margin,
// header, gap, weekday names, grid and margin.
constexpr int kMargin = 10;
constexpr int kHeader = 30;
constexpr int kHeaderGap = 6;
constexpr int kWeekdays = 24;
constexpr int kCellWidth = 34;
constexpr int kCellHeight = 30;
// Six weeks fit the longest case: a 31-day month starting on a Sunday needs 6 + 31 = 37 cells,
// more than the 35 of five weeks.
constexpr int kRows = 6;
constexpr int kArrow = 26;
constexpr int kAnchorGap = 4;
// The field's own "no day" stands before this one; the calendar never offers it.
const QDate kFirstDay(1900, 1, 2);

// Indexed by month minus one. These are plain UTF-8 bytes, which title must decode with fromUtf8.
const std::array<const char*, 12> kMonths = {"Январь",   "Февраль", "Март",   "Апрель",
                                             "Май",      "Июнь",    "Июль",   "Август",
                                             "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// The previous and next month arrows of the header.
class MonthArrow final : public QAbstractButton {
public:
    MonthArrow(QString iconName, const QString& tip, QWidget* parent)
        : QAbstractButton(parent)
        , m_iconName(std::move(iconName)) {
        setToolTip(tip);
        setAccessibleName(tip);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // paintEvent reads underMouse, so the button has to repaint when the pointer enters or
        // leaves.
        setAttribute(Qt::WA_Hover);
        setFixedSize(kArrow, kArrow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = underMouse() || isDown();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(hasFocus() ? QPen(palette::at(palette::cyan400, 50), 1) : Qt::NoPen);
        p.setBrush(lit ? palette::slate700 : Qt::transparent);
        p.drawRoundedRect(box, theme::kRadiusMedium, theme::kRadiusMedium);
        constexpr int size = 14;
        p.drawPixmap((width() - size) / 2, (height() - size) / 2,
                     theme::icon(m_iconName, lit ? palette::cyan400 : palette::slate200, size, 2.0,
                                 devicePixelRatioF()));
    }

private:
    QString m_iconName;
};

QRect gridArea() {
    // With the present sizes the grid starts at (10, 70), as 10 + 30 + 6 + 24 = 70, and measures
    // 238 by 180.
    return QRect(kMargin, kMargin + kHeader + kHeaderGap + kWeekdays, 7 * kCellWidth,
                 kRows * kCellHeight);
}

constexpr int kCells = 7 * kRows;

// The grid of days: a table of six weeks, named by the month it shows.
class GridAccessible final : public QAccessibleInterface {
public:
    explicit GridAccessible(MonthPopup* popup)
        : m_popup(popup) {}

    // The QPointer turns null when the popup is destroyed, so a screen reader that still holds
    // this interface finds it invalid instead of reaching a dead widget.
    bool isValid() const override { return m_popup != nullptr; }
    // The grid is only painted and has no QObject of its own; the popup finds it again by its
    // registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_popup ? m_popup->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_popup ? QAccessible::queryAccessibleInterface(m_popup.data()) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        return m_popup ? m_popup->accessibleCell(index) : nullptr;
    }
    int childCount() const override { return m_popup ? kCells : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; m_popup && i < kCells; ++i) {
            // Comparing pointers works because accessibleCell returns the registered interface for
            // a cell each time. Cells not asked for before are created on the way.
            if (m_popup->accessibleCell(i) == child) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!m_popup) {
            return nullptr;
        }
        // Screen readers ask in screen coordinates, while cellRect answers in the popup's own.
        const QPoint at = m_popup->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < kCells; ++i) {
            if (m_popup->cellRect(i / 7, i % 7).contains(at)) {
                return m_popup->accessibleCell(i);
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // If the current day is not among the shown cells, indexOf gives -1 and accessibleCell
        // turns that into null.
        return m_popup && m_popup->hasFocus()
                   ? m_popup->accessibleCell(m_popup->indexOf(m_popup->current()))
                   : nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QString text(QAccessible::Text t) const override {
        return m_popup && t == QAccessible::Name ? m_popup->title() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!m_popup) {
            return QRect();
        }
        const QRect grid = gridArea();
        return QRect(m_popup->mapToGlobal(grid.topLeft()), grid.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !m_popup;
        s.invisible = !m_popup || !m_popup->isVisible();
        s.focusable = true;
        s.focused = m_popup && m_popup->hasFocus();
        return s;
    }

private:
    QPointer<MonthPopup> m_popup;
};

// One day of the grid, by its place: it names the day shown there now. Pressed, it picks the
// day; given the focus, the keyboard goes to it.
class DayAccessible final : public PaintedItemAccessible, public QAccessibleActionInterface {
public:
    // The index runs along the weeks: 16 is row 16 / 7 = 2, column 16 % 7 = 2. The object stays
    // with its cell when the month changes, so the day is worked out anew at each call.
    DayAccessible(MonthPopup* popup, int index)
        : PaintedItemAccessible(popup)
        , m_popup(popup)
        , m_index(index) {}

    bool isValid() const override { return m_popup != nullptr; }
    // Under the grid, not under the panel that draws it.
    QAccessibleInterface* parent() const override {
        return m_popup ? m_popup->accessibleGrid() : nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QString text(QAccessible::Text t) const override {
        // Days before kFirstDay are left blank on screen, so they get no name here either.
        return m_popup && usable() && t == QAccessible::Name ? MonthPopup::spokenDay(day())
                                                             : QString();
    }
    QRect rect() const override {
        if (!m_popup) {
            return QRect();
        }
        const QRect cell = m_popup->cellRect(m_index / 7, m_index % 7);
        return QRect(m_popup->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        // Has to return before the lines below, as day and usable dereference m_popup without a
        // test.
        if (!m_popup) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_popup->isVisible();
        s.disabled = !usable();
        s.focusable = usable();
        s.selectable = usable();
        s.selected = day() == m_popup->selected();
        s.focused = day() == m_popup->current() && m_popup->hasFocus();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed before the pointer becomes void*: with two base classes, the action
        // part does not have to lie at the start of the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        // Checked at the time of the action, since the cell may show another day than when the
        // screen reader read it.
        if (!m_popup || !usable()) {
            return;
        }
        if (name == pressAction()) {
            m_popup->pick(day());
        } else if (name == setFocusAction()) {
            m_popup->moveCurrent(day());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Callers test m_popup first.
    QDate day() const { return m_popup->dayAt(m_index / 7, m_index % 7); }
    bool usable() const { return day() >= kFirstDay; }

    QPointer<MonthPopup> m_popup;
    int m_index;
};

// The calendar itself: a dialog holding the month arrows and the grid.
class PopupAccessible final : public QAccessibleWidget {
public:
    explicit PopupAccessible(MonthPopup* popup)
        : QAccessibleWidget(popup, QAccessible::Dialog) {}

    MonthPopup* popup() const { return static_cast<MonthPopup*>(widget()); }
    // Must match the cases of child, which indexOfChild and childAt walk through with this count.
    int childCount() const override { return 3; }
    QAccessibleInterface* child(int index) const override {
        switch (index) {
        case 0:
            return QAccessible::queryAccessibleInterface(popup()->previousButton());
        case 1:
            return QAccessible::queryAccessibleInterface(popup()->nextButton());
        case 2:
            return popup()->accessibleGrid();
        default:
            return nullptr;
        }
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* part = child(i);
            if (part && part->rect().contains(x, y)) {
                return part;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // When the popup itself has the focus, the keyboard is on a day, so the grid is asked
        // which one. With the focus on an arrow, the base class finds the button.
        if (popup()->hasFocus()) {
            return popup()->accessibleGrid()->focusChild();
        }
        return QAccessibleWidget::focusChild();
    }
};

QAccessibleInterface* popupFactory(const QString&, QObject* object) {
    if (auto* popup = qobject_cast<MonthPopup*>(object)) {
        return new PopupAccessible(popup);
    }
    // Null tells Qt that this factory does not know the object, so the search goes on elsewhere.
    return nullptr;
}

} // namespace

MonthPopup::MonthPopup(QWidget* window)
    : QWidget(window) {
    // A static initialiser runs once for the process, so further popups do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&popupFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // An explicitly hidden child stays hidden when its parent window is shown; it appears only
    // through show in open.
    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Needed for the day under the pointer to light up with no button held.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Календарь"));
    m_previous =
        new MonthArrow(QStringLiteral("chevron-left"), QStringLiteral("Предыдущий месяц"), this);
    m_next =
        new MonthArrow(QStringLiteral("chevron-right"), QStringLiteral("Следующий месяц"), this);
    // Centres the 26 px arrow in the 30 px header: 10 + (30 - 26) / 2 = 12 from the top. The next
    // arrow ends at the grid's right edge, starting at 10 + 238 - 26 = 222.
    m_previous->move(kMargin, kMargin + (kHeader - kArrow) / 2);
    m_next->move(kMargin + 7 * kCellWidth - kArrow, kMargin + (kHeader - kArrow) / 2);
    connect(m_previous, &QAbstractButton::clicked, this,
            [this] { moveCurrent(m_current.addMonths(-1)); });
    connect(m_next, &QAbstractButton::clicked, this,
            [this] { moveCurrent(m_current.addMonths(1)); });
    const QDate today = QDate::currentDate();
    // Set before showMonth, which reads m_current and would otherwise have to adjust it. The
    // arrows must exist by then too, because showMonth enables or disables m_previous.
    m_current = today;
    showMonth(today.year(), today.month());
    resize(sizeHint());
}

MonthPopup::~MonthPopup() {
    for (const QAccessible::Id id : m_cells) {
        // Id 0 marks a cell nobody asked for, with nothing registered to delete. The others would
        // outlive the popup in Qt's registry if not removed here.
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    if (m_grid != 0) {
        QAccessible::deleteAccessibleInterface(m_grid);
    }
}

QAccessibleInterface* MonthPopup::accessibleGrid() {
    // Made on first request and kept by id, so later calls return the same object and the
    // registration happens once.
    if (m_grid == 0) {
        m_grid = QAccessible::registerAccessibleInterface(new GridAccessible(this));
    }
    return QAccessible::accessibleInterface(m_grid);
}

QAccessibleInterface* MonthPopup::accessibleCell(int index) {
    if (index < 0 || index >= kCells) {
        return nullptr;
    }
    // A reference, so that the new id is stored in m_cells and not in a local copy.
    QAccessible::Id& id = m_cells[static_cast<std::size_t>(index)];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(new DayAccessible(this, index));
    }
    return QAccessible::accessibleInterface(id);
}

QString MonthPopup::spokenDay(const QDate& day) {
    // The day travels as ISO text, year-month-day, which is the key formatDayKey is given.
    return QString::fromStdString(
        state::formatDayKey(day.toString(Qt::ISODate).toStdString(), state::DateStyle::Full));
}

int MonthPopup::indexOf(const QDate& day) const {
    // Counts days from the first cell. If the 1st is a Friday, the grid starts 4 days earlier and
    // the 5th has index 8: row 1, column 1. The isValid test matters because daysTo gives 0 for an
    // invalid date, which would pass for the first cell.
    const qint64 index = firstShown().daysTo(day);
    return day.isValid() && index >= 0 && index < kCells ? static_cast<int>(index) : -1;
}

// Where the keyboard's day is, for a screen reader to say.
void MonthPopup::tellCurrent() {
    // Avoids creating cell objects when no accessibility client is active, and keeps quiet while
    // an arrow button has the focus.
    if (!QAccessible::isActive() || !hasFocus()) {
        return;
    }
    if (QAccessibleInterface* cell = accessibleCell(indexOf(m_current))) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QSize MonthPopup::sizeHint() const {
    // With the present sizes 258 by 260: 20 + 238 across, and 20 + 30 + 6 + 24 + 180 down.
    return QSize(2 * kMargin + 7 * kCellWidth,
                 2 * kMargin + kHeader + kHeaderGap + kWeekdays + kRows * kCellHeight);
}

void MonthPopup::open(const QDate& selected, QWidget* anchor) {
    m_selected = selected;
    m_hovered = QDate();
    // Without a valid selection the calendar opens on today, but m_selected stays invalid so that
    // no day is painted as chosen.
    const QDate start = selected.isValid() ? selected : QDate::currentDate();
    m_current = start;
    showMonth(start.year(), start.month());
    // Comes before the placing below, which relies on width and height.
    resize(sizeHint());
    // Under the anchor, or above it when the window ends below; never out of the window.
    QWidget* room = parentWidget();
    // In a 600 px high window, a 30 px anchor at y 500 gives 500 + 30 + 4 = 534. A 260 px panel
    // would end at 794, so it goes above instead, to 500 - 4 - 260 = 236.
    QPoint at = anchor->mapTo(room, QPoint(0, anchor->height() + kAnchorGap));
    if (at.y() + height() > room->height()) {
        // Stops at 0 when there is too little room above as well.
        at.setY(std::max(0, anchor->mapTo(room, QPoint(0, 0)).y() - kAnchorGap - height()));
    }
    // The inner max keeps the upper bound from dropping below 0 in a window narrower than the
    // panel; std::clamp requires its bounds in order.
    at.setX(std::clamp(at.x(), 0, std::max(0, room->width() - width())));
    move(at);
    raise();
    show();
    // A press anywhere else closes it, as a drop-down closes.
    qApp->installEventFilter(this);
    // Follows show, because a hidden widget cannot take the focus at once. tellCurrent comes last,
    // as it says nothing without the focus.
    setFocus(Qt::PopupFocusReason);
    tellCurrent();
}

void MonthPopup::cancel() {
    // Hidden first, so handlers of cancelled find the calendar closed. A press outside hides it
    // without this signal.
    hide();
    emit cancelled();
}

void MonthPopup::hideEvent(QHideEvent* event) {
    // Doing this on hiding covers pick, cancel and a press outside alike, so the filter does not
    // go on seeing the application's events after the calendar closes.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool MonthPopup::eventFilter(QObject* watched, QEvent* event) {
    // The application filter sees events for objects of other kinds too, such as windows; the type
    // test makes the cast below valid.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Presses on the panel or its arrows are left to their own handlers. An outside press
        // closes the panel and is still passed on to the widget it hit.
        if (widget != this && !isAncestorOf(widget)) {
            hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Tab goes round the calendar's own parts: the month arrows, then the days.
bool MonthPopup::focusNextPrevChild(bool next) {
    std::vector<QWidget*> stops;
    for (QWidget* part : {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_next),
                          static_cast<QWidget*>(this)}) {
        // The previous arrow is disabled at the earliest month; a stop there could not take the
        // focus.
        if (part->isEnabled()) {
            stops.push_back(part);
        }
    }
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    // If none of the stops has the focus, counting from the last one makes Tab land on the first.
    const std::ptrdiff_t from = at == stops.end() ? count - 1 : at - stops.begin();
    // Steps back by adding count - 1, which keeps the sum from going negative. With three stops,
    // back from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives (2 + 1) % 3 = 0.
    QWidget* to = stops[static_cast<std::size_t>((from + (next ? 1 : count - 1)) % count)];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (to == this) {
        tellCurrent();
    }
    // True reports the Tab as handled, which keeps the focus from moving on to the window's other
    // widgets.
    return true;
}

void MonthPopup::showMonth(int year, int month) {
    m_year = year;
    m_month = month;
    if (m_current.year() != year || m_current.month() != month) {
        const QDate first(year, month, 1);
        // Keeps the day number where the month has it and takes the last day where not: the 31st
        // becomes the 30th in April. Callers that set m_current to a day of this month first skip
        // this step.
        m_current = QDate(year, month, std::min(m_current.day(), first.daysInMonth()));
    }
    // The arrow stays usable while the last day of the previous month can still be offered. In
    // January 1900 that day falls before kFirstDay, so the arrow is disabled.
    m_previous->setEnabled(QDate(year, month, 1).addDays(-1) >= kFirstDay);
    setAccessibleDescription(title());
    update();
}

QString MonthPopup::title() const {
    return QString::fromUtf8(kMonths.at(static_cast<std::size_t>(m_month - 1))) +
           QStringLiteral(" ") + QString::number(m_year);
}

const QStringList& MonthPopup::weekdays() {
    static const QStringList names = {
        QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
        QStringLiteral("Пт"), QStringLiteral("Сб"), QStringLiteral("Вс")};
    return names;
}

QDate MonthPopup::firstShown() const {
    const QDate first(m_year, m_month, 1);
    // dayOfWeek counts Monday as 1 and Sunday as 7. A 1st on a Friday goes back 1 - 5 = -4 days; a
    // 1st on a Monday moves by 0 and opens the grid itself.
    return first.addDays(1 - first.dayOfWeek()); // back to Monday
}

QDate MonthPopup::dayAt(int row, int column) const {
    return firstShown().addDays(row * 7 + column);
}

QRect MonthPopup::cellRect(int row, int column) const {
    const QRect grid = gridArea();
    return QRect(grid.left() + column * kCellWidth, grid.top() + row * kCellHeight, kCellWidth,
                 kCellHeight);
}

QDate MonthPopup::dayAtPoint(const QPoint& point) const {
    const QRect grid = gridArea();
    // Tested before dividing, since integer division rounds toward zero and a point just left of
    // the grid would count as column 0.
    if (!grid.contains(point)) {
        return QDate();
    }
    // The point (120, 140) gives row (140 - 70) / 30 = 2 and column (120 - 10) / 34 = 3.
    const QDate day =
        dayAt((point.y() - grid.top()) / kCellHeight, (point.x() - grid.left()) / kCellWidth);
    return day >= kFirstDay ? day : QDate();
}

void MonthPopup::moveCurrent(const QDate& day) {
    // Moves to an invalid or too early day are dropped, and the keyboard stays where it was.
    if (!day.isValid() || day < kFirstDay) {
        return;
    }
    // Set before showMonth, which then finds the day already in the new month and leaves it alone.
    m_current = day;
    if (day.year() != m_year || day.month() != m_month) {
        showMonth(day.year(), day.month());
    }
    update();
    tellCurrent();
}

void MonthPopup::pick(const QDate& day) {
    m_selected = day;
    // Hiding comes before the signal, so a handler of picked runs with the calendar closed and its
    // event filter removed.
    hide();
    emit picked(day);
}

void MonthPopup::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrent(m_current.addDays(-1));
        break;
    case Qt::Key_Right:
        moveCurrent(m_current.addDays(1));
        break;
    case Qt::Key_Up:
        moveCurrent(m_current.addDays(-7));
        break;
    case Qt::Key_Down:
        moveCurrent(m_current.addDays(7));
        break;
    case Qt::Key_PageUp:
        // addMonths shortens the day when the target month lacks it: a month back from 31 March is
        // the last day of February.
        moveCurrent(m_current.addMonths(-1));
        break;
    case Qt::Key_PageDown:
        moveCurrent(m_current.addMonths(1));
        break;
    case Qt::Key_Home:
        moveCurrent(QDate(m_year, m_month, 1));
        break;
    case Qt::Key_End:
        moveCurrent(QDate(m_year, m_month, QDate(m_year, m_month, 1).daysInMonth()));
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Space:
        pick(m_current);
        break;
    case Qt::Key_Escape:
        cancel();
        break;
    default:
        // Other keys go to the base class, which ignores them so that a parent can handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MonthPopup::mouseMoveEvent(QMouseEvent* event) {
    const QDate day = dayAtPoint(event->position().toPoint());
    // Two invalid dates compare equal, so moving about outside the days neither repaints nor
    // resets the cursor.
    if (day != m_hovered) {
        m_hovered = day;
        setCursor(day.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void MonthPopup::mouseReleaseEvent(QMouseEvent* event) {
    const QDate day = dayAtPoint(event->position().toPoint());
    // dayAtPoint is invalid off the grid and on cells before kFirstDay, so a release there picks
    // nothing.
    if (event->button() == Qt::LeftButton && day.isValid()) {
        pick(day);
    }
}

void MonthPopup::leaveEvent(QEvent*) {
    m_hovered = QDate();
    update();
}

void MonthPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette::slate600, 1));
    p.setBrush(palette::slate800);
    p.drawRoundedRect(panel, theme::kRadiusLarge, theme::kRadiusLarge);

    p.setFont(theme::font(theme::Family::Sans, 13, 600));
    p.setPen(palette::defaultText);
    // Leaves an arrow's width free on each side, so the centred title keeps clear of both buttons.
    p.drawText(QRect(kMargin + kArrow, kMargin, 7 * kCellWidth - 2 * kArrow, kHeader),
               Qt::AlignCenter, title());

    p.setFont(theme::font(theme::Family::Sans, 11, 500));
    const int weekdayTop = kMargin + kHeader + kHeaderGap;
    for (int column = 0; column < 7; ++column) {
        // The first five columns are Monday to Friday; the weekend gets its own shade.
        p.setPen(column < 5 ? palette::slate300 : palette::slate400);
        p.drawText(QRect(kMargin + column * kCellWidth, weekdayTop, kCellWidth, kWeekdays),
                   Qt::AlignCenter, weekdays().at(column));
    }

    const QDate today = QDate::currentDate();
    const QFont plain = theme::font(theme::Family::Sans, 12);
    const QFont chosen = theme::font(theme::Family::Sans, 12, 600);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < 7; ++column) {
            const QDate day = dayAt(row, column);
            if (day < kFirstDay) {
                continue;
            }
            // The inset of 2.5 on each side turns a 34 by 30 cell into a 29 by 25 box, leaving 5
            // px between neighbours. Clicks still count over the whole cell.
            const QRectF box = QRectF(cellRect(row, column)).adjusted(2.5, 2.5, -2.5, -2.5);
            // Days of the neighbouring months are drawn in another ink but can be picked like the
            // rest.
            QColor ink = day.month() == m_month ? palette::slate200 : palette::slate500;
            QPen ring = Qt::NoPen;
            QBrush fill = Qt::NoBrush;
            // Selection comes before hover, so the chosen day keeps its fill under the pointer.
            if (day == m_selected) {
                fill = palette::accent;
                ink = palette::onAccent;
            } else if (day == m_hovered) {
                fill = palette::slate700;
            }
            if (day == today) {
                ring = QPen(palette::at(palette::cyan500, 45), 1);
                // On a selected today only the ring is added; the ink stays the one meant for the
                // accent fill.
                if (day != m_selected) {
                    ink = palette::cyan400;
                }
            }
            // Comes after the test for today, so the keyboard's ring replaces today's when both
            // fall on one day.
            if (day == m_current && hasFocus()) {
                // The keyboard's day: lit like a day under the pointer, and ringed.
                ring = QPen(day == m_selected ? palette::white : palette::cyan400, 1.5);
                if (day != m_selected) {
                    fill = palette::slate700;
                }
            }
            p.setPen(ring);
            p.setBrush(fill);
            p.drawRoundedRect(box, theme::kRadiusMedium, theme::kRadiusMedium);
            p.setFont(day == m_selected ? chosen : plain);
            p.setPen(ink);
            p.drawText(box, Qt::AlignCenter, QString::number(day.day()));
        }
    }
}

} // namespace quillary::ui
