/*
 * Shows the event log as a scrolling view: a title row, level buttons with a search field, and a
 * list that paints its own fixed-height rows. The view subscribes to the store, and a new log,
 * level or search text leads to refresh(), which filters the records, hands them to the list and
 * swaps in the empty notice when none remain. The list knows a record by its pointer, so the
 * current row, formatted times and accessible rows carry over from one filtered set to the next.
 * Those caches are pruned whenever new records are set.
 */
#include "ui/views/EventLogView.h"

#include "state/Dates.h"
#include "state/Exchange.h"
#include "state/Text.h"
#include "ui/frame/Files.h"
#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/DisplayText.h"
#include "ui/widgets/PaintedItemAccessible.h"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <unordered_set>

namespace quillary::ui {

namespace {

// Keeps a small child of a field centred on the field's height, `left` px from its left edge,
// whatever height the field's style and font give it.
class KeepCentred final : public QObject {
public:
    // The field is the parent, so this object goes when the field does and nobody has to keep a
    // pointer to it. The child is not owned and has to live as long as the field.
    KeepCentred(QWidget* field, QWidget* child, int left)
        : QObject(field)
        , m_child(child)
        , m_left(left) {
        field->installEventFilter(this);
    }

protected:
    // Show is handled as well as Resize, because the child may get its place before the first
    // visible layout. A 14 px child in a 30 px field lands at y = (30 - 14) / 2 = 8. The event is
    // passed on, so the field still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const auto* field = static_cast<QWidget*>(watched);
            m_child->move(m_left, (field->height() - m_child->height()) / 2);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_child;
    int m_left;
};

constexpr int kPadding = 24;
constexpr int kRowRadius = 4;
constexpr int kRowPadX = 12;
constexpr int kRowPadY = 8;
constexpr int kPartGap = 12;
constexpr int kLevelIcon = 12;
constexpr int kLine = 16; // 12 px text on its own line height
constexpr int kDetailsGap = 2;
constexpr int kClockIcon = 10;
constexpr int kClockGap = 4;
constexpr int kSearchWidth = 320;

struct LevelLook {
    QString icon;
    QColor ink;
    QColor border;
    QColor fill;
};

// Levels are matched by exact text; whatever is neither "warn" nor "error", an unknown level
// included, gets the info look.
LevelLook lookOf(const std::string& level) {
    if (level == "warn") {
        return {QStringLiteral("triangle-alert"), palette::amber400,
                palette::at(palette::amber500, 20), palette::at(palette::amber500, 5)};
    }
    if (level == "error") {
        return {QStringLiteral("circle-x"), palette::red400, palette::at(palette::red500, 20),
                palette::at(palette::red500, 5)};
    }
    return {QStringLiteral("info"), palette::cyan400, palette::at(palette::slate700, 30),
            palette::at(palette::slate800, 30)};
}

// Used both to draw the action and to measure it for eliding; the two have to agree or the text
// would be cut at the wrong width.
QFont codeFont() {
    return theme::font(theme::Family::Mono, 12, 600);
}
QFont detailsFont() {
    return theme::font(theme::Family::Sans, 12);
}
QFont timeFont() {
    return theme::font(theme::Family::Sans, 10);
}

// The level as records store it, with its button label in UTF-8. "all" is no record level but the
// value chooseRecords() takes as no filter. The order matters: setLevelFilter() pairs entry i with
// m_filters[i].
const std::array<std::pair<const char*, const char*>, 4> kLevels = {{
    {"all", "Все"},
    {"info", "Инфо"},
    {"warn", "Предупр."},
    {"error", "Ошибки"},
}};

// "Журнал пуст", under a faint shield, 40 px below the top of the list.
class EmptyLog final : public QWidget {
public:
    explicit EmptyLog(QWidget* parent)
        : QWidget(parent) {
        // 99 px in all: 40 above the icon, 30 for the icon, 8 between, 21 for the text line.
        // paintEvent() uses the same numbers, so change them together.
        setFixedHeight(40 + 30 + 8 + 21);
        setAccessibleName(QStringLiteral("Журнал пуст"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(0.3);
        p.drawPixmap(
            (width() - 30) / 2, 40,
            theme::icon(QStringLiteral("shield"), palette::slate500, 30, 2.0, devicePixelRatioF()));
        // Back to full opacity, so that only the shield is faint and not the text.
        p.setOpacity(1.0);
        p.setFont(theme::font(theme::Family::Sans, 14));
        p.setPen(palette::slate500);
        p.drawText(QRect(0, 40 + 30 + 8, width(), 21), Qt::AlignCenter, accessibleName());
    }
};

// A row of the log as assistive technology reads it.
class RowAccessible final : public PaintedItemAccessible {
public:
    // Holds the record and not a row number, since rows shift when the log grows or a filter
    // changes.
    RowAccessible(EventLogList* list, state::LogPtr record)
        : PaintedItemAccessible(list)
        , m_list(list)
        , m_record(std::move(record)) {}

    // The row is looked up afresh on each call, by a walk through the list. It is -1 once the list
    // is gone or the record is filtered out, and the other methods treat that as an invalid item.
    int row() const {
        if (!m_list) {
            return -1;
        }
        for (int i = 0; i < m_list->rowCount(); ++i) {
            if (m_list->record(i) == m_record) {
                return i;
            }
        }
        return -1;
    }
    bool isValid() const override { return row() >= 0; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text type) const override {
        const int i = row();
        if (i < 0) {
            return {};
        }
        if (type == QAccessible::Name) {
            return QString::fromStdString(m_record->action);
        }
        if (type == QAccessible::Description) {
            // Both parts go into one arg() call, so a "%2" that happens to stand in the details is
            // kept as text and not replaced by the time.
            return QStringLiteral("%1. %2").arg(displayText(m_record->details), m_list->timeOf(i));
        }
        return {};
    }
    QRect rect() const override {
        const int i = row();
        if (i < 0) {
            return {};
        }
        const QRect local = m_list->rowRect(i);
        // Assistive technology works in screen coordinates, while rowRect() is relative to the
        // list.
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int i = row();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // A painted row cannot hold keyboard focus itself, so it counts as focused when the list
        // has focus and this is its current row.
        s.focused = m_list->hasFocus() && m_list->currentRow() == i;
        s.invisible = !m_list->isVisible();
        return s;
    }

private:
    // Becomes null when the list is destroyed, which row() checks before using it.
    QPointer<EventLogList> m_list;
    state::LogPtr m_record;
};

class LogListAccessible final : public QAccessibleWidget {
public:
    explicit LogListAccessible(EventLogList* list)
        : QAccessibleWidget(list, QAccessible::List, QStringLiteral("Журнал событий")) {}
    EventLogList* list() const { return static_cast<EventLogList*>(widget()); }
    int childCount() const override { return list()->rowCount(); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? list()->accessibleRow(index) : nullptr;
    }
    // An interface of another kind fails the cast and gives -1, as does a row whose record is no
    // longer listed.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int i = list()->rowAt(list()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? list()->accessibleRow(i) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int i = list()->currentRow();
        return list()->hasFocus() && i >= 0 ? list()->accessibleRow(i) : nullptr;
    }
};

// Qt asks the installed factories about objects of all classes; null for anything but this list
// leaves the object to the others.
QAccessibleInterface* logListFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<EventLogList*>(object)) {
        return new LogListAccessible(list);
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The rows

EventLogList::EventLogList(QWidget* parent)
    : QWidget(parent) {
    // The static makes the installation happen once per process, with the first list built,
    // however many lists follow.
    static const bool installed = [] {
        QAccessible::installFactory(&logListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Журнал событий"));
}

EventLogList::~EventLogList() {
    // The accessible rows are registered with Qt and not children of the list, so they have to be
    // deleted here by id or they would outlive it.
    for (auto& [key, value] : m_accessible) {
        QAccessible::deleteAccessibleInterface(value.second);
    }
}

// The current row follows its record, not its number: if row 3 is current and two records are put
// in front of it, row 5 becomes current. If the filter drops the record, no row is current.
void EventLogList::setRecords(state::CrashLog records) {
    // Taken before m_records is replaced, as the old index means nothing in the new set.
    const state::LogPtr current =
        m_current >= 0 && m_current < rowCount() ? record(m_current) : nullptr;
    m_records = std::move(records);
    m_current = -1;
    for (int i = 0; current && i < rowCount(); ++i) {
        if (record(i) == current) {
            m_current = i;
        }
    }
    // Times are kept for the records still listed.
    std::unordered_set<const state::CrashLogEntry*> listed;
    for (const auto& r : m_records) {
        listed.insert(r.get());
    }
    // The keys are bare addresses that keep no record alive. An entry left behind could be found
    // again by a later record at the same address, which would then show the wrong time.
    std::erase_if(m_times, [&](const auto& item) { return !listed.contains(item.first); });
    // Compares against m_records, so it has to run after the new records are in place.
    dropAccessibleRows();
    // The list is always as tall as all its rows; scrolling is left to the area around it.
    setFixedHeight(sizeHint().height());
    update();
}

QSize EventLogList::sizeHint() const {
    const int rows = rowCount();
    // n rows have n - 1 gaps between them, so the last gap is taken off. Without the test for zero
    // an empty list would get a negative height.
    return {200, rows == 0 ? 0 : rows * (kRowHeight + kRowGap) - kRowGap};
}

QRect EventLogList::rowRect(int row) const {
    return QRect(0, row * (kRowHeight + kRowGap), width(), kRowHeight);
}

int EventLogList::rowAt(QPoint pos) const {
    const int row = pos.y() / (kRowHeight + kRowGap);
    // The division counts the gap below a row as part of that row, and rounds a slightly negative
    // y to row 0; the contains() test turns both into -1.
    return row >= 0 && row < rowCount() && rowRect(row).contains(pos) ? row : -1;
}

// Formats a record's time on first use and keeps it, so repainting while scrolling does not parse
// timestamps again.
QString EventLogList::timeOf(int row) {
    const state::CrashLogEntry* r = record(row).get();
    auto it = m_times.find(r);
    if (it == m_times.end()) {
        it = m_times.emplace(r, EventLogView::recordTime(r->timestamp)).first;
    }
    return it->second;
}

// Takes any number and clamps it, so the key handler need not check the ends. With no current row
// (-1), Up asks for -2 and Down for 0, and both give the first row.
void EventLogList::setCurrentRow(int row) {
    // Has to come before the clamp, whose upper bound would be -1 here, below its lower bound;
    // std::clamp is undefined for that.
    if (rowCount() == 0) {
        m_current = -1;
        return;
    }
    m_current = std::clamp(row, 0, rowCount() - 1);
    m_showRing = true;
    // Bring it into view within the scrolling view around the list.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            const QRect r = rowRect(m_current);
            // Aims at the row's centre with a margin of half its height plus 8 px, which brings
            // the whole row and a little space around it into view. x stays 0 with no margin, as
            // the list does not scroll sideways.
            area->ensureVisible(0, mapTo(area->widget(), r.center()).y(), 0, r.height() / 2 + 8);
            // Only the nearest scroll area is moved.
            break;
        }
    }
    update();
    notifyFocus();
}

void EventLogList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = event->rect();
    // Only rows that touch the area to repaint are drawn, so the cost does not grow with the log.
    // For an empty list last is -1 and the loop does not run.
    const int first = std::max(0, area.top() / (kRowHeight + kRowGap));
    const int last = std::min(rowCount() - 1, area.bottom() / (kRowHeight + kRowGap));
    const QFontMetrics timeMetrics(timeFont());
    const QFontMetrics detailsMetrics(detailsFont());
    const qreal dpr = devicePixelRatioF();
    for (int i = first; i <= last; ++i) {
        const state::CrashLogEntry& r = *record(i);
        const QRect frame = rowRect(i);
        const LevelLook look = lookOf(r.level);
        p.setPen(QPen(look.border, 1));
        p.setBrush(look.fill);
        // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the border sharp
        // and inside the row.
        p.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius, kRowRadius);
        // The extra 1 here and in x is the border. The contents start 1 + 8 = 9 px down and 1 + 12
        // = 13 px in.
        const int top = frame.top() + 1 + kRowPadY;
        int x = frame.left() + 1 + kRowPadX;
        p.drawPixmap(x, top + 2, theme::icon(look.icon, look.ink, kLevelIcon, 2.0, dpr));
        x += kLevelIcon + kPartGap;

        const QString time = timeOf(i);
        const int timeWidth = timeMetrics.horizontalAdvance(time);
        // The time is placed from the right edge, and the text gets what is left. In a list 400 px
        // wide with a time of 80 px: right is 399 - 12 = 387, timeLeft 388 - 80 = 308, clockLeft
        // 308 - 4 - 10 = 294, and textWidth 294 - 12 - 37 = 245. QRect::right() is the last pixel
        // inside, hence the + 1.
        const int right = frame.right() - kRowPadX;
        const int timeLeft = right + 1 - timeWidth;
        const int clockLeft = timeLeft - kClockGap - kClockIcon;
        p.drawPixmap(clockLeft, top + (15 - kClockIcon) / 2,
                     theme::icon(QStringLiteral("clock"), palette::slate500, kClockIcon, 2.0, dpr));
        p.setFont(timeFont());
        p.setPen(palette::slate500);
        p.drawText(QRect(timeLeft, top, timeWidth, 15), Qt::AlignLeft | Qt::AlignVCenter, time);

        // In a very narrow list the difference turns negative; zero keeps the rectangles and the
        // eliding valid.
        const int textWidth = std::max(0, clockLeft - kPartGap - x);
        p.setFont(codeFont());
        p.setPen(palette::slate300);
        p.drawText(QRect(x, top, textWidth, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(codeFont())
                       .elidedText(QString::fromStdString(r.action), Qt::ElideRight, textWidth));
        p.setFont(detailsFont());
        p.setPen(palette::slate400);
        // simplified() turns line breaks and runs of spaces into single spaces, so details of
        // several lines fit the one line a row has for them.
        p.drawText(QRect(x, top + kLine + kDetailsGap, textWidth, kLine),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   detailsMetrics.elidedText(displayText(r.details).simplified(), Qt::ElideRight,
                                             textWidth));
        // The ring is for keyboard use: arrow keys and Tab turn m_showRing on, a click turns it
        // off. It is drawn last, over the row, and inset by 1 so its 2 px pen stays within the
        // frame.
        if (i == m_current && m_showRing && hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette::cyan400, 2));
            p.drawRoundedRect(QRectF(frame).adjusted(1, 1, -1, -1), kRowRadius, kRowRadius);
        }
    }
}

void EventLogList::keyPressEvent(QKeyEvent* event) {
    // The list's own height covers all rows, so the window's height stands for a page. One row is
    // taken off to keep some overlap, and the step is at least 1: with rows 50 px apart, a 600 px
    // window gives 12 - 1 = 11.
    const int page =
        std::max(1, (parentWidget() ? window()->height() : height()) / (kRowHeight + kRowGap) - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentRow(m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrentRow(m_current + 1);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(rowCount() - 1);
        break;
    case Qt::Key_PageUp:
        setCurrentRow(m_current - page);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(m_current + page);
        break;
    default:
        // Returns without accepting, so the widgets around the list can still use the key.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void EventLogList::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // A press in the gap between rows leaves the current row and the ring as they were.
    if (row >= 0) {
        m_current = row;
        m_showRing = false;
        update();
    }
    QWidget::mousePressEvent(event);
}

void EventLogList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Gives the arrow keys and assistive technology a row to start from when none is current.
    if (m_current < 0 && rowCount() > 0) {
        m_current = 0;
    }
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_showRing = true;
    }
    update();
    notifyFocus();
}

void EventLogList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // paintEvent() draws the ring only with focus, so a repaint is what removes it.
    update();
}

// Makes the row's interface when first asked for and returns the same one afterwards, so clients
// see a stable object per record. Out of range gives null.
QAccessibleInterface* EventLogList::accessibleRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const state::LogPtr& r = record(row);
    auto it = m_accessible.find(r.get());
    if (it == m_accessible.end()) {
        auto* iface = new RowAccessible(this, r);
        // Registering hands the interface to Qt, and the map keeps just its id. The record pointer
        // is stored beside it, which keeps the record alive and its address, the key, from being
        // reused.
        it = m_accessible
                 .emplace(r.get(), std::pair{r, QAccessible::registerAccessibleInterface(iface)})
                 .first;
    }
    return QAccessible::accessibleInterface(it->second.second);
}

void EventLogList::dropAccessibleRows() {
    std::unordered_set<const state::CrashLogEntry*> listed;
    for (const auto& r : m_records) {
        listed.insert(r.get());
    }
    for (auto it = m_accessible.begin(); it != m_accessible.end();) {
        if (!listed.contains(it->first)) {
            // The interface is deleted through its id first, as erasing the entry loses the id.
            QAccessible::deleteAccessibleInterface(it->second.second);
            it = m_accessible.erase(it);
        } else {
            ++it;
        }
    }
}

void EventLogList::notifyFocus() {
    // With no assistive technology running, no row interfaces are made just to report focus. The
    // check of m_current matters because accessibleRow() returns null for -1 and the event needs
    // an interface.
    if (!QAccessible::isActive() || !hasFocus() || m_current < 0) {
        return;
    }
    QAccessibleEvent event(accessibleRow(m_current), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// ---------------------------------------------------------------------------------------------
// The view

EventLogView::EventLogView(state::AppProvider& store, Actions actions, QWidget* parent)
    : QScrollArea(parent)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_content(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyleSheet(theme::scrollBarStyle());
    // Neither the viewport nor the content fills itself, so the background painted in paintEvent()
    // shows between the widgets.
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    // The two build functions also set the members refresh() and the store callback use (m_count,
    // m_search, m_filters), so they come before both.
    column->addWidget(buildTitleRow(m_content));
    column->addSpacing(16);
    column->addWidget(buildFilterRow(m_content));
    column->addSpacing(16);
    m_empty = new EmptyLog(m_content);
    column->addWidget(m_empty);
    m_list = new EventLogList(m_content);
    column->addWidget(m_list);
    // The content is stretched to the viewport's height; this takes up the spare space, so a short
    // list stays at the top.
    column->addStretch(1);
    setWidget(m_content);
    setAccessibleName(QStringLiteral("Журнал событий"));

    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            if (current.view == "crashlog" && previous.view != "crashlog") {
                // Entering the view again starts with every level and no search.
                m_search->clear();
                // Goes through the same path as a click, so the button, its style and the list
                // change together.
                setLevelFilter("all");
                verticalScrollBar()->setValue(0);
            }
            // Compares the held pointers, so a change elsewhere in the state does not rebuild the
            // list.
            if (previous.crashLog != current.crashLog) {
                refresh();
            }
        });
    refresh();
}

EventLogView::~EventLogView() {
    // The callback captures this, so it must not stay registered after the view is gone.
    m_store.unsubscribe(m_subscription);
}

QWidget* EventLogView::buildTitleRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setPixmap(
        theme::icon(QStringLiteral("shield"), palette::cyan400, 20, 2.0, devicePixelRatioF()));
    icon->setFixedSize(20, 20);
    line->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Журнал событий"), row);
    title->setFont(theme::font(theme::Family::Sans, 18, 600));
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, palette::cyan400);
    title->setPalette(ink);
    line->addWidget(title);
    m_count = new QLabel(row);
    m_count->setFont(theme::font(theme::Family::Sans, 12));
    // The title has already taken its own copy of the palette, so recolouring it here affects the
    // count alone.
    ink.setColor(QPalette::WindowText, palette::slate500);
    m_count->setPalette(ink);
    line->addWidget(m_count);
    line->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_export = new theme::Button(&theme::greenButton(), QStringLiteral("download"),
                                 QStringLiteral("Экспорт"), row);
    m_clear = new theme::Button(&theme::redButton(), QStringLiteral("trash-2"),
                                QStringLiteral("Очистить"), row);
    buttons->addWidget(m_export);
    buttons->addWidget(m_clear);
    line->addLayout(buttons);
    connect(m_export, &QAbstractButton::clicked, this, [this] { exportLog(); });
    // Nothing is cleared here directly; the list empties when the store reports a new log to the
    // subscription.
    connect(m_clear, &QAbstractButton::clicked, this,
            [this] { m_store.dispatch(state::actions::ClearLog{}); });
    return row;
}

QWidget* EventLogView::buildFilterRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* levels = new QHBoxLayout;
    levels->setSpacing(4);
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    for (const auto& [level, label] : kLevels) {
        auto* button =
            new theme::Button(&theme::ghostButton(), QString(), QString::fromUtf8(label), row);
        button->setCheckable(true);
        group->addButton(button);
        levels->addWidget(button);
        m_filters.push_back(button);
        // toggled and not clicked, so checking a button from code has the same effect as a press.
        // The button that loses its check also sends toggled, with on false, and is ignored.
        connect(button, &QAbstractButton::toggled, this,
                [this, level = std::string(level)](bool on) {
                    if (on) {
                        setLevelFilter(level);
                    }
                });
    }
    line->addLayout(levels);
    m_search = new QLineEdit(row);
    m_search->setPlaceholderText(QStringLiteral("Поиск по журналу..."));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setFont(theme::font(theme::Family::Sans, 12));
    m_search->setMaximumWidth(kSearchWidth);
    // The 32 px left padding keeps the text clear of the magnifier, which takes up pixels 10 to
    // 24.
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 4px; "
                       "color: white; padding: 6px 12px 6px 32px; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(palette::slate800.name(), palette::slate700.name(), palette::cyan500.name()));
    QPalette hint = m_search->palette();
    hint.setColor(QPalette::PlaceholderText, palette::slate500);
    m_search->setPalette(hint);
    auto* glass = new QLabel(m_search);
    glass->setPixmap(
        theme::icon(QStringLiteral("search"), palette::slate500, 14, 2.0, devicePixelRatioF()));
    glass->setFixedSize(14, 14);
    // Lets a click on the icon reach the field and put the cursor there.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    new KeepCentred(m_search, glass, 10);
    line->addWidget(m_search, 1);
    line->addStretch(0);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text.toStdString();
        refresh();
    });
    // Left until all the buttons exist: it fires toggled at once, and setLevelFilter() then
    // indexes m_filters for every level.
    m_filters.front()->setChecked(true);
    return row;
}

// Called from code for a new level, it checks the button, which fires toggled and calls this
// again. The inner call finds the button checked, stores the level and refreshes; the outer one
// then sees level == m_level, so the list is rebuilt once.
void EventLogView::setLevelFilter(const std::string& level) {
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        const bool active = level == kLevels[i].first;
        m_filters[i]->setStyle(active ? &theme::primaryButton() : &theme::ghostButton());
        if (active && !m_filters[i]->isChecked()) {
            m_filters[i]->setChecked(true);
        }
    }
    if (level != m_level) {
        m_level = level;
        refresh();
    }
}

// Finds a button by its visible label, the two actions before the filters; null when none matches.
theme::Button* EventLogView::button(const QString& label) const {
    if (label == m_export->text()) {
        return m_export;
    }
    if (label == m_clear->text()) {
        return m_clear;
    }
    for (auto* filter : m_filters) {
        if (filter->text() == label) {
            return filter;
        }
    }
    return nullptr;
}

QString EventLogView::countText() const {
    return m_count->text();
}

bool EventLogView::showsEmpty() const {
    // isHidden() tells what refresh() chose even while the window itself is not shown, when
    // isVisible() would be false either way.
    return !m_empty->isHidden();
}

// A record must pass both tests: the level, and the search text found in its action or its
// details. The log's order is kept, and the result shares the record pointers, which is what lets
// the list recognise them again.
state::CrashLog EventLogView::chooseRecords(const state::CrashLog& log, const std::string& level,
                                            const std::string& search) {
    // Folded as the entries' search folds: any case, ё found as е and е as ё.
    const std::string needle = search.empty() ? std::string() : state::foldForSearch(search);
    state::CrashLog shown;
    for (const auto& record : log) {
        if (level != "all" && record->level != level) {
            continue;
        }
        // With no search text the records are not folded at all.
        if (!needle.empty() &&
            state::foldForSearch(record->action).find(needle) == std::string::npos &&
            state::foldForSearch(record->details).find(needle) == std::string::npos) {
            continue;
        }
        shown.push_back(record);
    }
    return shown;
}

QString EventLogView::recordTime(const std::string& timestamp) {
    const auto millis = state::parseTimestamp(timestamp);
    // A timestamp that cannot be parsed is shown as it is stored.
    if (!millis) {
        return QString::fromStdString(timestamp);
    }
    // "DD.MM.YYYY, HH:MM:SS" without its year.
    const QString full = QString::fromStdString(state::localDateTime(*millis));
    const qsizetype comma = full.indexOf(QLatin1Char(','));
    // For "05.03.2024, 14:07:09" the comma is at 10, so "05.03" and ", 14:07:09" join to "05.03,
    // 14:07:09". Text without a comma is left whole.
    return comma < 0 ? full : full.left(5) + full.mid(comma);
}

void EventLogView::refresh() {
    const state::CrashLog& log = *m_store.state().crashLog;
    // Counts the whole log, not just the records the filters let through.
    m_count->setText(QStringLiteral("%1 записей").arg(log.size()));
    state::CrashLog shown = chooseRecords(log, m_level, m_searchText);
    // Read before the records are moved into the list, after which shown can no longer be asked.
    const bool empty = shown.empty();
    m_list->setRecords(std::move(shown));
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
}

// Exports from the store's state, so the level and search filters do not narrow the file. Returns
// the saved path, or an empty string on failure, which is also reported in a toast if a handler
// was given.
QString EventLogView::exportLog() {
    const auto file = state::exportCrashLog(m_store.state(), state::nowMillis());
    const QString path = saveExport(file, m_downloads.isEmpty() ? downloadsFolder() : m_downloads);
    if (path.isEmpty() && m_actions.showToast) {
        m_actions.showToast(QStringLiteral("Не удалось сохранить журнал"), QStringLiteral("error"));
    }
    return path;
}

void EventLogView::paintEvent(QPaintEvent* event) {
    // The grid stays in place while the view scrolls.
    QPainter p(viewport());
    theme::paintBackground(p, event->rect());
}

} // namespace quillary::ui
