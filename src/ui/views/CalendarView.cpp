/*
 * Shows a month as 42 reusable day cells beside a panel listing the chosen day's entries, and
 * keeps both in step with the store and the clock. Two kinds of refilling are kept apart: the
 * grid, marks and keyboard stop depend on the shown month, the chosen day and the clock, while
 * titles, counts and the panel's list are looked up in m_index. A change of the entries releases
 * the index and sets m_stale; refresh() rebuilds it once the view is visible, from a queued call,
 * a show event or a press on a day. A single-shot timer, armed while the view is shown, moves the
 * mark of today at local midnight and arms itself again.
 */
#include "ui/views/CalendarView.h"

#include "state/Dates.h"
#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/views/CalendarCell.h"
#include "ui/views/CalendarDayList.h"
#include "ui/widgets/DisplayText.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace quillary::ui {

namespace {

constexpr int kAreaPadding = 16;
constexpr int kHeaderGap = 16;
constexpr int kGap = 4;
constexpr int kWeekdayPadY = 4;
constexpr int kWeekdayLine = 16; // 12 px text
constexpr int kPanelWidth = 320;
constexpr int kHeadingPadding = 16;
// A day of UTC. A local day may be shorter or longer when the clocks change, which
// nextLocalMidnight() corrects for.
constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Indexed by month - 1. The literals are UTF-8, so they go through QString::fromUtf8 before
// display.
const std::array<const char*, 12> kMonthNames = {"Январь",   "Февраль", "Март",   "Апрель",
                                                 "Май",      "Июнь",    "Июль",   "Август",
                                                 "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const std::array<const char*, 7> kWeekdays = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

// Where column (or row) `i` of `count` starts, with `gap` between them.
int slotStart(int i, int count, int length, int gap) {
    // Multiplying before dividing spreads the leftover pixels over the slots instead of leaving
    // them at the end. With a length of 700, 7 columns and a gap of 4, the starts are 0, 100, 201
    // and so on.
    return i * (length - (count - 1) * gap) / count + i * gap;
}
int slotLength(int i, int count, int length, int gap) {
    // Measured up to the next slot's start, so rounding never changes the gap. In the example
    // above column 0 is 96 wide and column 1 is 97; the last column ends exactly at 700.
    return slotStart(i + 1, count, length, gap) - gap - slotStart(i, count, length, gap);
}

// The weekday headings above seven equal columns, and the six rows of day cells below them.
class MonthGridArea final : public QWidget {
public:
    explicit MonthGridArea(QWidget* parent)
        : QWidget(parent) {}

    // Must come before the first resize, since resizeEvent() uses all 42 pointers without a null
    // check.
    void setCells(const std::array<CalendarCell*, calendar::kCells>& cells) { m_cells = cells; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The heading line with its padding above and below, then one gap: 2 * 4 + 16 + 4 = 28
        // pixels before the first row of cells.
        const int top = 2 * kWeekdayPadY + kWeekdayLine + kGap;
        const int w = width();
        const int h = std::max(0, height() - top);
        for (int i = 0; i < calendar::kCells; ++i) {
            const int column = i % 7;
            const int row = i / 7;
            const QRect square(slotStart(column, 7, w, kGap), top + slotStart(row, 6, h, kGap),
                               slotLength(column, 7, w, kGap), slotLength(row, 6, h, kGap));
            // The cell reaches one pixel further on each side for the selection's ring.
            const int ring = CalendarCell::kRingWidth;
            // The rings of neighbouring cells reach into the gap between them; the squares
            // themselves stay on the slots that paintEvent() uses for the headings.
            m_cells[static_cast<std::size_t>(i)]->setGeometry(
                square.adjusted(-ring, -ring, ring, ring));
        }
        QWidget::resizeEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(theme::font(theme::Family::Sans, 12, 600));
        p.setPen(palette::slate500);
        for (int column = 0; column < 7; ++column) {
            // The same slot arithmetic and width as in resizeEvent(), so each heading stays
            // centred over its column at any size.
            const QRect heading(slotStart(column, 7, width(), kGap), kWeekdayPadY,
                                slotLength(column, 7, width(), kGap), kWeekdayLine);
            p.drawText(heading, Qt::AlignCenter,
                       QString::fromUtf8(kWeekdays[static_cast<std::size_t>(column)]));
        }
    }

private:
    std::array<CalendarCell*, calendar::kCells> m_cells{};
};

// The side panel's fill and left border.
class SidePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette::at(palette::slate800, 30));
        p.fillRect(QRect(0, 0, 1, height()), palette::at(palette::slate700, 50));
    }
};

// The panel's heading bar: the date (or the prompt) at the left, its lower border.
class PanelHeading final : public QWidget {
public:
    using QWidget::QWidget;

    void setText(const QString& text) {
        if (text != m_text) {
            m_text = text;
            // The text is painted rather than held by a label, so assistive tools learn it only
            // through the accessible name.
            setAccessibleName(text);
            update();
        }
    }
    const QString& text() const { return m_text; }
    void setButton(QWidget* button) { m_button = button; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette::at(palette::slate700, 50));
        // The text ends 8 pixels before the button while that is shown, and otherwise runs up to
        // the right padding. A long date is elided to this room instead of running under the
        // button.
        const int right =
            m_button && !m_button->isHidden() ? m_button->x() - 8 : width() - kHeadingPadding;
        const QRect room(kHeadingPadding, 0, std::max(0, right - kHeadingPadding), height() - 1);
        const QFont font = theme::font(theme::Family::Sans, 14, 600);
        p.setFont(font);
        p.setPen(palette::slate300);
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(m_text, Qt::ElideRight, room.width()));
    }

private:
    QString m_text;
    QWidget* m_button = nullptr;
};

// Time since the local midnight of `millis`, from the local clock reading.
std::int64_t sinceLocalMidnight(std::int64_t millis) {
    const std::string clock = state::localClockTime(millis); // HH:MM:SS
    // A reading too short for HH:MM:SS counts as midnight, which also keeps the indexing below
    // within the text.
    if (clock.size() < 8) {
        return 0;
    }
    const auto two = [&](std::size_t at) { return (clock[at] - '0') * 10 + (clock[at + 1] - '0'); };
    // The clock text has no milliseconds, so they come from the timestamp. The second remainder
    // keeps them in 0..999 before 1970 too: -1 gives 999.
    const std::int64_t ms = ((millis % 1000) + 1000) % 1000;
    // 01:02:03 with 4 ms gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((two(0) * 60LL + two(3)) * 60 + two(6)) * 1000 + ms;
}

// The first instant of the next local day.
std::int64_t nextLocalMidnight(std::int64_t now) {
    // Right for a day of 24 hours; the reading taken of this candidate then shows whether a clock
    // change has shifted it.
    std::int64_t candidate = now + kDayMs - sinceLocalMidnight(now);
    // A change of daylight saving time today moves the wall clock: land on midnight itself,
    // unless this zone skips it that night.
    const std::int64_t off = sinceLocalMidnight(candidate);
    if (off != 0) {
        // A small offset means the candidate overshot: from 01:00 on a 23-hour day it reads 01:00,
        // so an hour is taken off. A large one means it fell short: from 00:30 on a 25-hour day it
        // reads 23:00, so an hour is added.
        const std::int64_t adjusted = off < kDayMs / 2 ? candidate - off : candidate + kDayMs - off;
        // Where the clock jumps from 00:00 to 01:00, the candidate reads 01:00 and going back an
        // hour lands at 23:00 today. The candidate is then already the first instant of the new
        // day and is kept.
        if (state::localDayKey(adjusted) != state::localDayKey(now)) {
            candidate = adjusted;
        }
    }
    // The result lies strictly after `now`, so a timer armed with it always has a positive wait.
    return std::max(candidate, now + 1);
}

} // namespace

QString CalendarView::longDate(const std::string& key) {
    const auto day = calendar::dayNumberOf(key);
    if (!day) {
        return QString::fromStdString(key);
    }
    // The text names the day alone, whatever the zone: each is formatted once (a month shown
    // names 42 of them).
    static QHash<std::int64_t, QString> known;
    // The cache is a plain static without a lock, so calls must stay on one thread, as the view's
    // own calls do on the GUI thread.
    if (const auto it = known.constFind(*day); it != known.cend()) {
        return *it;
    }
    // Caps the memory when someone pages through many years; dropped days are simply formatted
    // again.
    if (known.size() > 4096) {
        known.clear();
    }
    // An instant of that day in the local zone: noon UTC for zones up to 12 hours from UTC, an
    // hour before the UTC midnight for those further east.
    for (const std::int64_t hour : {12, -1}) {
        const std::int64_t millis = *day * kDayMs + hour * 3'600'000;
        // Accepts the instant only if the local zone really puts it on this day. At UTC+13, noon
        // UTC is already 01:00 of the next day, so the second try is used: 23:00 UTC of the day
        // before, which is local noon.
        if (state::localDayKey(millis) == key) {
            const QString text =
                QString::fromStdString(state::formatLocalDate(millis, state::DateStyle::Long));
            known.insert(*day, text);
            return text;
        }
    }
    // Neither instant fell on the day, so the raw key is shown. This result is not cached.
    return QString::fromStdString(key);
}

CalendarView::CalendarView(state::AppProvider& store, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_now([] { return state::nowMillis(); })
    , m_midnight(new QTimer(this)) {
    m_midnight->setSingleShot(true);
    // A coarse timer may be off by up to 5% of its interval, more than an hour on a wait of a day.
    m_midnight->setTimerType(Qt::PreciseTimer);
    connect(m_midnight, &QTimer::timeout, this, [this] { onMidnight(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The month area.
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(kAreaPadding, kAreaPadding, kAreaPadding, kAreaPadding);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    m_previous =
        new theme::Button(&theme::ghostButton(), QStringLiteral("chevron-left"), QString(), area);
    m_previous->setIconSize(16);
    m_previous->setToolTip(QStringLiteral("Предыдущий месяц"));
    m_previous->setAccessibleName(QStringLiteral("Предыдущий месяц"));
    m_next =
        new theme::Button(&theme::ghostButton(), QStringLiteral("chevron-right"), QString(), area);
    m_next->setIconSize(16);
    m_next->setToolTip(QStringLiteral("Следующий месяц"));
    m_next->setAccessibleName(QStringLiteral("Следующий месяц"));
    m_title = new QLabel(area);
    m_title->setFont(theme::font(theme::Family::Sans, 18, 600));
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::WindowText, palette::cyan400);
    m_title->setPalette(titleColours);
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(m_previous);
    header->addStretch(1);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_next);
    column->addLayout(header);
    column->addSpacing(kHeaderGap);
    auto* grid = new MonthGridArea(area);
    for (auto& cell : m_cells) {
        cell = new CalendarCell(grid);
        // The key is read at the press, not captured here, because the same cell names another day
        // after each change of month.
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { selectDay(cell->dayKey()); });
        connect(cell, &CalendarCell::stepRequested, this,
                [this, cell](int days) { stepFocus(cell, days); });
    }
    grid->setCells(m_cells);
    column->addWidget(grid, 1);
    row->addWidget(area, 1);

    // The side panel.
    auto* panel = new SidePanel(this);
    panel->setFixedWidth(kPanelWidth);
    auto* panelColumn = new QVBoxLayout(panel);
    // Leaves free the one-pixel column where SidePanel paints its left border.
    panelColumn->setContentsMargins(1, 0, 0, 0);
    panelColumn->setSpacing(0);
    auto* heading = new PanelHeading(panel);
    // Held as a plain QWidget because PanelHeading is local to this source. fillPanel() and
    // panelHeading() cast it back, so nothing else may be stored here.
    m_heading = heading;
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(kHeadingPadding, kHeadingPadding, kHeadingPadding,
                                   kHeadingPadding + 1);
    headingRow->addStretch(1);
    m_create = new theme::Button(&theme::cyanButton(), QStringLiteral("plus"),
                                 QStringLiteral("Запись"), heading);
    headingRow->addWidget(m_create);
    heading->setButton(m_create);
    // The bar keeps its height while the button is hidden.
    heading->setFixedHeight(std::max(m_create->sizeHint().height(), 20) + 2 * kHeadingPadding + 1);
    panelColumn->addWidget(heading);
    m_list = new CalendarDayList(panel);
    m_list->setOnSelectEntry([this](const state::Entry& entry) {
        if (m_actions.onSelectEntry) {
            m_actions.onSelectEntry(entry);
        }
    });
    panelColumn->addWidget(m_list, 1);
    row->addWidget(panel);

    connect(m_previous, &QAbstractButton::clicked, this, [this] { showPreviousMonth(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { showNextMonth(); });
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        if (m_selected && m_actions.onCreateEntry) {
            // The chosen day goes along as the date; project and column are left open.
            m_actions.onCreateEntry(*m_selected, std::nullopt, std::nullopt);
        }
    });

    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            // Only the switch into the calendar resets it. Changes made while it is already the
            // current view leave the shown month and the chosen day alone.
            if (current.view == "calendar" && previous.view != "calendar") {
                // Entering the view again starts its own state afresh.
                resetToToday();
            }
            if (previous.entries != current.entries) {
                m_stale = true;
                // The store still holds the old list: freeing it stays the store's work.
                m_index.release();
            }
            if (m_stale && isVisible() && !m_refreshPosted) {
                // A burst of changes (a column removed, an import) is worked out once, after it.
                m_refreshPosted = true;
                // With the view as context object, a queued call is dropped if the view is
                // destroyed first. If the view was hidden in the meantime, m_stale stays set and
                // showEvent() does the work.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_refreshPosted = false;
                        if (m_stale && isVisible()) {
                            refresh();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    // Comes last because it writes to the title, the buttons, the cells and the panel, which must
    // all exist by now.
    resetToToday();
}

CalendarView::~CalendarView() {
    // The subscribed callback captures `this`, so it must not outlive the view.
    m_store.unsubscribe(m_subscription);
}

QString CalendarView::title() const {
    // Relies on showMonth() keeping m_month within 1..12. The year is padded to four digits: 987
    // reads 0987.
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(kMonthNames[static_cast<std::size_t>(m_month - 1)]))
        .arg(m_year, 4, 10, QLatin1Char('0'));
}

std::string CalendarView::todayKey() const {
    return state::localDayKey(m_now());
}

const std::string& CalendarView::cellDayKey(int index) const {
    return m_grid[static_cast<std::size_t>(index)].key;
}

CalendarCell* CalendarView::cellFor(const std::string& key) const {
    // Searches the whole grid, so a day of a neighbouring month that fills the first or last weeks
    // is found too.
    for (int i = 0; i < calendar::kCells; ++i) {
        if (m_grid[static_cast<std::size_t>(i)].key == key) {
            return m_cells[static_cast<std::size_t>(i)];
        }
    }
    return nullptr;
}

QString CalendarView::panelHeading() const {
    return static_cast<PanelHeading*>(m_heading)->text();
}

// `now` must hold a callable: todayKey() calls it at once through markCells(). The timer is armed
// again only while the view is visible, as it would otherwise run for a hidden view.
void CalendarView::setClock(std::function<std::int64_t()> now) {
    m_now = std::move(now);
    markCells();
    if (isVisible()) {
        armMidnight();
    }
}

bool CalendarView::midnightArmed() const {
    return m_midnight->isActive();
}

int CalendarView::msToMidnight() const {
    return m_midnight->isActive() ? m_midnight->remainingTime() : -1;
}

void CalendarView::resetToToday() {
    m_today = todayKey();
    const auto today = calendar::dayNumberOf(m_today);
    // A key that cannot be read as a day falls back to January 1970, the default CivilDay.
    const calendar::CivilDay day = today ? calendar::civilDay(*today) : calendar::CivilDay{};
    m_selected.reset();
    m_keyboardDay.reset();
    // Set before showMonth(), so that fillGrid() leaves the entries to the next refresh().
    m_stale = true;
    showMonth(day.year, day.month);
    fillPanel();
}

void CalendarView::showMonth(int year, int month) {
    // Years the day keys can name with four digits.
    if (year < kFirstYear) {
        // The month is replaced as well, so going past an end stops at that end: year 0 shows
        // January of year 1, and year 10000 shows December 9999.
        year = kFirstYear;
        month = 1;
    } else if (year > kLastYear) {
        year = kLastYear;
        month = 12;
    }
    m_year = year;
    m_month = std::clamp(month, 1, 12);
    m_title->setText(title());
    m_previous->setEnabled(m_year > kFirstYear || m_month > 1);
    m_next->setEnabled(m_year < kLastYear || m_month < 12);
    fillGrid();
}

void CalendarView::showPreviousMonth() {
    if (m_month == 1) {
        showMonth(m_year - 1, 12);
    } else {
        showMonth(m_year, m_month - 1);
    }
}

void CalendarView::showNextMonth() {
    if (m_month == 12) {
        showMonth(m_year + 1, 1);
    } else {
        showMonth(m_year, m_month + 1);
    }
}

void CalendarView::selectDay(const std::string& key) {
    m_selected = key;
    // The arrows go on from the pressed day, and placeTabStop() prefers this day to the others.
    // The shown month does not change, even if the day lies outside it.
    m_keyboardDay = key;
    markCells();
    placeTabStop();
    if (m_stale && isVisible()) {
        refresh(); // a change not worked out yet: its days are needed now
    } else {
        fillPanel();
    }
}

void CalendarView::refresh() {
    m_stale = false;
    // A reset marks the view stale without any change of the list; the index then still fits and
    // the pass over all entries is saved.
    if (m_index.entries() != m_store.state().entries) {
        m_index.rebuild(m_store.state().entries);
    }
    fillEntries();
    fillPanel();
}

void CalendarView::fillGrid() {
    // The grid comes first: markCells(), placeTabStop() and fillEntries() all read the day keys
    // from it.
    m_grid = calendar::monthGrid(m_year, m_month);
    m_today = todayKey();
    for (int i = 0; i < calendar::kCells; ++i) {
        const calendar::Cell& day = m_grid[static_cast<std::size_t>(i)];
        m_cells[static_cast<std::size_t>(i)]->setDay(day.key, day.date.day, day.outside,
                                                     longDate(day.key), day.key == m_today,
                                                     m_selected == day.key);
    }
    markCells();
    placeTabStop();
    // While stale, the index may be released or belong to an older list, so filling is left to
    // refresh(), which calls fillEntries() itself.
    if (!m_stale) {
        fillEntries();
    }
}

void CalendarView::fillEntries() {
    static const state::EntryList none;
    // Positions are valid only in the list the index was built from, so entries are taken from
    // there and not from the store. The empty list stands in before the first build and after a
    // release.
    const state::EntryList& all = m_index.entries() ? *m_index.entries() : none;
    for (int i = 0; i < calendar::kCells; ++i) {
        const auto positions = m_index.positionsOf(m_grid[static_cast<std::size_t>(i)].key);
        QStringList titles;
        bool reminder = false;
        for (std::size_t n = 0; n < positions.size(); ++n) {
            const state::Entry& entry = *all[positions[n]];
            // The cell gets at most three titles but the full count, and the reminder flag covers
            // every entry. With five entries, a reminder on the fifth still marks the day.
            if (n < 3) {
                titles << displayTitle(entry);
            }
            reminder = reminder || entry.reminder.value_or(false);
        }
        m_cells[static_cast<std::size_t>(i)]->setEntries(
            std::move(titles), static_cast<int>(positions.size()), reminder);
    }
}

void CalendarView::fillPanel() {
    auto* heading = static_cast<PanelHeading*>(m_heading);
    if (!m_selected) {
        // Forgets the listed day, so choosing it again later counts as a new day.
        m_panelDay.reset();
        heading->setText(QStringLiteral("Выберите дату"));
        m_create->hide();
        m_list->setEntries({}, QStringLiteral("Выберите дату в календаре"));
        return;
    }
    heading->setText(longDate(*m_selected));
    m_create->show();
    // The same day again (its entries changed) keeps the list where it was.
    const bool sameDay = m_panelDay == m_selected;
    // Must follow the comparison above, or every day would pass for the same one and the list
    // would keep its old place.
    m_panelDay = m_selected;
    m_list->setEntries(m_index.entriesOf(*m_selected), QStringLiteral("Нет записей на эту дату"),
                       sameDay);
}

void CalendarView::markCells() {
    // Reads the clock afresh on each call, so a press or a show event also corrects the mark of
    // today. Entries are not touched, which keeps this cheap.
    m_today = todayKey();
    for (int i = 0; i < calendar::kCells; ++i) {
        const std::string& key = m_grid[static_cast<std::size_t>(i)].key;
        m_cells[static_cast<std::size_t>(i)]->setMarks(key == m_today, m_selected == key);
    }
}

// The keyboard enters the grid at one cell (Tab passes over the others): the day the arrows
// last reached, else the chosen day, today or the first of the month.
void CalendarView::placeTabStop() {
    CalendarCell* stop = nullptr;
    for (const auto& key : {m_keyboardDay, m_selected, std::optional<std::string>(m_today)}) {
        // The first candidate found in the grid wins; one that is unset or not on screen gives way
        // to the next. The first of the shown month is always in the grid, so the fallback below
        // finds a cell.
        if (!stop && key) {
            stop = cellFor(*key);
        }
    }
    if (!stop) {
        stop = cellFor(calendar::dayKey({m_year, m_month, 1}));
    }
    for (CalendarCell* cell : m_cells) {
        // The other cells still take focus from a click, and stepFocus() can still move it to
        // them.
        cell->setFocusPolicy(cell == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void CalendarView::stepFocus(CalendarCell* from, int days) {
    const auto day = calendar::dayNumberOf(from->dayKey());
    if (!day) {
        return;
    }
    const calendar::CivilDay target = calendar::civilDay(*day + days);
    // A step past either end is ignored. Without this check showMonth() would clamp the year and
    // the target day would not be in the grid.
    if (target.year < kFirstYear || target.year > kLastYear) {
        return;
    }
    const std::string key = calendar::dayKey(target);
    // The grid of March 2025 runs from 24 February to 6 April. A step from 31 March to 6 April
    // stays in it, while a step of seven days to 7 April brings up April.
    if (!cellFor(key)) {
        showMonth(target.year, target.month); // the arrows walk on into the next month
    }
    // Set after showMonth(), which placed the tab stop by the old day; the stop is therefore
    // placed again before the focus moves.
    m_keyboardDay = key;
    placeTabStop();
    // Looked up again, since after a change of month the day stands in another cell.
    if (CalendarCell* cell = cellFor(key)) {
        cell->setFocus(Qt::OtherFocusReason);
    }
}

void CalendarView::armMidnight() {
    const std::int64_t now = m_now();
    const std::int64_t wait = nextLocalMidnight(now) - now;
    // The upper bound of 25 hours is 90,000,000 ms, which fits the timer's int. Starting a running
    // timer replaces its wait, so repeated calls leave one timer pending.
    m_midnight->start(static_cast<int>(std::clamp<std::int64_t>(wait, 1, kDayMs + 3'600'000)));
}

void CalendarView::onMidnight() {
    markCells(); // the mark of today moves; before midnight (a timer a little early) it stays
    placeTabStop();
    // The timer is single-shot, so each firing must arm the next. After an early firing this waits
    // just for the short rest of the day.
    armMidnight();
}

void CalendarView::showEvent(QShowEvent* event) {
    // Catches up on changes made while the view was hidden, when no refresh is posted.
    if (m_stale) {
        refresh();
    }
    // Midnight may have passed while the timer was stopped, so today is marked again before the
    // next midnight is awaited.
    markCells();
    armMidnight();
    QWidget::showEvent(event);
}

void CalendarView::hideEvent(QHideEvent* event) {
    m_midnight->stop();
    QWidget::hideEvent(event);
}

void CalendarView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    theme::paintBackground(p, event->rect());
}

} // namespace quillary::ui
