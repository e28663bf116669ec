/*
 * Checks the month calendar at three depths: the arithmetic of the six-week grid, the index that
 * tells which entries stand on a day, and the widget in a shown window. The widget tests share a
 * fixture joining a real store, a fixed clock and the view. A test changes the store, lets the
 * event loop turn so that the view works out its days, then reads cells, heading and day list.
 * What the view asks of its owner is written as text into one list, which tests compare whole. The
 * clock is replaced after the view is built, so the month has to be shown again before anything is
 * read.
 */
#include "ui/views/CalendarView.h"

#include "EntryFixtures.h"
#include "state/Dates.h"
#include "ui/theme/Button.h"
#include "ui/theme/Palette.h"
#include "ui/views/CalendarCell.h"
#include "ui/views/CalendarDayList.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;
using test::ids;

// Turns a timestamp literal into the milliseconds the view's clock returns. The literal has to
// parse, since the result is dereferenced without a check.
std::int64_t at(const char* timestamp) {
    return *state::parseTimestamp(timestamp);
}

// Entries are shared as const, so the scheduled date is set on a copy and the base stays as it
// was. The base must not be null; nullopt leaves the copy without a scheduled date.
state::EntryPtr withSchedule(state::EntryPtr base, std::optional<std::string> scheduled) {
    state::Entry copy = *base;
    copy.scheduledDate = std::move(scheduled);
    return std::make_shared<const state::Entry>(std::move(copy));
}

// The key goes to the index as it is, with no parsing here, so a test can also ask for days that
// are not well-formed dates.
std::vector<std::string> idsOn(const calendar::DayIndex& index, const std::string& key) {
    return ids(index.entriesOf(key));
}

// ---- The grid of a month -------------------------------------------------------------------

TEST(CalendarGridTest, SixWeeksFromTheMondayBeforeTheFirst) {
    // `leading` counts the cells before the 1st in a week that begins on Monday; `first` and
    // `last` are the day keys of the first and last cells of the grid.
    struct Case {
        int year;
        int month;
        int leading;
        const char* first;
        const char* last;
    };
    // June 2025 traced: the 1st is a Sunday, so six May days lead (26 to 31), the 30 days of June
    // fill cells 6 to 35, and six July days make up 42.
    const std::vector<Case> cases = {
        {2027, 2, 0, "2027-02-01", "2027-03-14"}, // starts on a Monday, 28 days, 14 after
        {2021, 2, 0, "2021-02-01", "2021-03-14"},
        {2025, 6, 6, "2025-05-26", "2025-07-06"},  // starts on a Sunday
        {2025, 1, 2, "2024-12-30", "2025-02-09"},  // the year before leads
        {2025, 12, 0, "2025-12-01", "2026-01-11"}, // the next year trails
        {2024, 2, 3, "2024-01-29", "2024-03-10"},  // leap February
    };
    for (const auto& c : cases) {
        const calendar::MonthGrid grid = calendar::monthGrid(c.year, c.month);
        const std::string name = std::to_string(c.year) + "-" + std::to_string(c.month);
        EXPECT_EQ(grid.front().key, c.first) << name;
        EXPECT_EQ(grid.back().key, c.last) << name;
        int inside = 0;
        for (int i = 0; i < calendar::kCells; ++i) {
            const calendar::Cell& cell = grid[static_cast<std::size_t>(i)];
            // February 2024 has three leading cells and 29 days, so cells 3 to 31 belong to the
            // month while 0 to 2 and 32 to 41 are outside.
            const bool expectedOutside =
                i < c.leading || i >= c.leading + calendar::daysInMonth(c.year, c.month);
            EXPECT_EQ(cell.outside, expectedOutside) << name << " cell " << i;
            inside += cell.outside ? 0 : 1;
            // Day numbers run on over the ends of months and years, so 31 December and 1 January
            // differ by one like other neighbours. Cell 0 has nothing before it to compare with.
            if (i > 0) { // consecutive days
                EXPECT_EQ(calendar::dayNumber(cell.date),
                          calendar::dayNumber(grid[static_cast<std::size_t>(i - 1)].date) + 1);
            }
        }
        EXPECT_EQ(inside, calendar::daysInMonth(c.year, c.month)) << name;
        // The first cell after the leading ones has to be the 1st; with no leading cells that is
        // cell 0.
        EXPECT_EQ(grid[static_cast<std::size_t>(c.leading)].date.day, 1) << name;
    }
}

// ---- Which entries a day holds -------------------------------------------------------------

TEST(CalendarDaysTest, CreationAndScheduledDaysOfLiveEntriesInStoreOrder) {
    // The entries try one rule after another around 5 March 2025. "sameDay" is both created and
    // scheduled there and has to be listed once; "withTime" has a time behind its scheduled date,
    // of which the date alone counts; "archived" and "trashed" were created that day and still
    // have to be missing.
    const auto list = std::make_shared<const state::EntryList>(state::EntryList{
        entry({.id = "a", .title = "A", .content = "", .createdAt = "2025-03-05T10:00:00.000Z"}),
        withSchedule(entry({.id = "planned",
                            .title = "B",
                            .content = "",
                            .createdAt = "2025-03-01T08:00:00.000Z"}),
                     "2025-03-05"),
        withSchedule(entry({.id = "sameDay",
                            .title = "C",
                            .content = "",
                            .createdAt = "2025-03-05T23:00:00.000Z"}),
                     "2025-03-05"),
        withSchedule(entry({.id = "withTime",
                            .title = "D",
                            .content = "",
                            .createdAt = "2025-02-01T08:00:00.000Z"}),
                     "2025-03-05T00:00:00.000Z"),
        entry({.id = "archived",
               .title = "E",
               .content = "",
               .createdAt = "2025-03-05T10:00:00.000Z",
               .archived = true}),
        entry({.id = "trashed",
               .title = "F",
               .content = "",
               .createdAt = "2025-03-05T10:00:00.000Z",
               .deleted = true}),
        entry({.id = "project",
               .title = "G",
               .content = "",
               .createdAt = "2025-03-05T11:00:00.000Z",
               .projectId = "p1"}),
        // What an import may bring: dates not in the plain form match only as the same text.
        entry({.id = "odd", .title = "H", .content = "", .createdAt = "2025-3-5T10:00:00Z"}),
        withSchedule(entry({.id = "oddPlan",
                            .title = "I",
                            .content = "",
                            .createdAt = "2025-03-05T12:00:00.000Z"}),
                     "завтра"),
        // Far apart days take the sorted path rather than the dense table.
        entry({.id = "ancient",
               .title = "J",
               .content = "",
               .createdAt = "0001-01-01T00:00:00.000Z"}),
        entry(
            {.id = "future", .title = "K", .content = "", .createdAt = "9999-12-31T00:00:00.000Z"}),
    });
    const calendar::DayIndex index(list);
    // The order is that of the list, not of the clock: "sameDay" from 23:00 stands before
    // "project" from 11:00. "oddPlan" is here by its creation date, although its scheduled text is
    // no date.
    EXPECT_EQ(
        idsOn(index, "2025-03-05"),
        (std::vector<std::string>{"a", "planned", "sameDay", "withTime", "project", "oddPlan"}));
    // Scheduling adds a day and does not take the creation day away: "planned" stands on 1 March
    // as well as on 5 March.
    EXPECT_EQ(idsOn(index, "2025-03-01"), std::vector<std::string>{"planned"});
    EXPECT_EQ(idsOn(index, "2025-02-01"), std::vector<std::string>{"withTime"});
    // The odd creation date is found under its own spelling and is absent from the list of
    // 2025-03-05 above, so the index does not bring the two forms together.
    EXPECT_EQ(idsOn(index, "2025-3-5"), std::vector<std::string>{"odd"});
    EXPECT_EQ(idsOn(index, "завтра"), std::vector<std::string>{"oddPlan"});
    EXPECT_EQ(idsOn(index, "0001-01-01"), std::vector<std::string>{"ancient"});
    EXPECT_EQ(idsOn(index, "9999-12-31"), std::vector<std::string>{"future"});
    // A day that no entry names gives an empty list rather than a failure.
    EXPECT_TRUE(idsOn(index, "2025-03-06").empty());

    // The benchmark's entry point agrees with the index, cell by cell.
    calendar::DayIndex reused(std::make_shared<const state::EntryList>());
    // The index handed in was built over an empty list, yet the answer has to be for `list`: the
    // call may reuse the index but must not answer from its old contents.
    const auto days = calendar::calendarDays(list, 2025, 3, reused);
    const calendar::MonthGrid grid = calendar::monthGrid(2025, 3);
    // The comparison covers the outside cells too. The March grid runs from 24 February to 6
    // April, and those days carry their entries like the days of the month.
    for (int i = 0; i < calendar::kCells; ++i) {
        EXPECT_EQ(ids(days[static_cast<std::size_t>(i)]),
                  idsOn(index, grid[static_cast<std::size_t>(i)].key));
    }
    // The grid begins on 24 February, so index 5 is 1 March, where "planned" was created.
    EXPECT_EQ(ids(days[5]).size(), 1u); // 2025-03-01 is the sixth cell (Saturday)
}

// ---- The view ------------------------------------------------------------------------------

// The view in a real window over a real store, in Moscow (UTC+3), on 5 March 2025 at noon;
// every opened entry and new-entry request is written down.
class CalendarViewTest : public ::testing::Test {
public:
    // The store is loaded and set to the calendar before the view is made, and the window is shown
    // last, once the view has its clock, month and size.
    CalendarViewTest() {
        // Fixes the zone, so the expected local times and the moment of midnight do not depend on
        // the machine that runs the tests.
        state::setLocalTimeZone("Europe/Moscow");
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"calendar"});
        CalendarView::Actions actions;
        actions.onSelectEntry = [this](const state::Entry& e) { events << "open " + e.id; };
        // A part that is not given is written as "-", so a request with a date alone reads "create
        // 2025-03-05 - -" and a wrongly filled project or column would show.
        actions.onCreateEntry = [this](std::optional<std::string> date,
                                       std::optional<std::string> project,
                                       std::optional<std::string> column) {
            events << "create " + date.value_or("-") + " " + project.value_or("-") + " " +
                          column.value_or("-");
        };
        // The window is the view's parent and deletes it, so the fixture keeps a plain pointer and
        // has no destructor.
        view = new CalendarView(store, std::move(actions), &window);
        // The clock reads the field whenever the view calls it; no time is copied in here.
        view->setClock([this] { return now; });
        view->showMonth(2025, 3); // the clock was set after the view started
        window.resize(1400, 940);
        // The window has no layout, so the view is given its size by hand.
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. A constructor cannot use the ASSERT macros, so a
        // failed wait is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The view works out its days after the dispatches of a turn of the event loop.
    template <typename Action> void dispatch(Action action) {
        store.dispatch(std::move(action));
        QCoreApplication::processEvents();
    }
    // Replaces the whole list and goes through the helper above, so the cells are up to date when
    // it returns.
    void setEntries(state::EntryList list) { dispatch(SetEntries{std::move(list)}); }
    // The pointer stands for a place in the grid, not for a day: after a change of month the same
    // cell can carry another date, so tests look the day up again.
    CalendarCell* cellOf(const std::string& key) const {
        CalendarCell* cell = view->cellFor(key);
        EXPECT_NE(cell, nullptr) << key;
        return cell;
    }
    // Reads the cards in the order of their indexes, which lets a test check membership and order
    // in one comparison.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (int i = 0; i < view->dayList()->cardCount(); ++i) {
            out.push_back(view->dayList()->card(i)->id);
        }
        return out;
    }
    void press(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Declared before the window and so destroyed after it: the view, which goes with the window,
    // still has its store at that point.
    state::AppProvider store;
    // Nine in the morning in UTC is noon in Moscow, well away from midnight in either zone.
    std::int64_t now = at("2025-03-05T09:00:00.000Z");
    QWidget window;
    CalendarView* view = nullptr;
    // The requests of one test in the order they came; comparing the whole list also catches one
    // that should not have been made.
    QList<std::string> events;
};

// The heading and the grid are checked together while the months are turned by button, over the
// end of a year in both directions.
TEST_F(CalendarViewTest, OpensOnTodaysMonthAndMovesAcrossYears) {
    // A view made while the clock reads today starts on today's month, nothing chosen.
    CalendarView::Actions none;
    CalendarView fresh(store, none);
    // Year and month are joined into one number, March 2025 being 202503. The other side is cut
    // from the view's own day key, characters 0 to 3 and 5 to 6, because `fresh` runs without the
    // fixture's clock.
    EXPECT_EQ(fresh.shownYear() * 100 + fresh.shownMonth(),
              std::stoi(fresh.todayKey().substr(0, 4)) * 100 +
                  std::stoi(fresh.todayKey().substr(5, 2)));

    EXPECT_EQ(view->title(), QStringLiteral("Март 2025"));
    EXPECT_EQ(view->cellCount(), 42);
    // 1 March 2025 is a Saturday, so five February days lead and the grid begins on Monday the
    // 24th.
    EXPECT_EQ(view->cellDayKey(0), "2025-02-24");
    CalendarCell* today = cellOf("2025-03-05");
    EXPECT_TRUE(today->isToday());
    EXPECT_EQ(today->targetLook().border, palette::at(palette::cyan500, 50));
    EXPECT_TRUE(view->cell(0)->isOutside());
    // With no day chosen the panel asks for one in its heading and its list, and the create button
    // is hidden, as there is no date to create for.
    EXPECT_EQ(view->panelHeading(), QStringLiteral("Выберите дату"));
    EXPECT_EQ(view->dayList()->message(), QStringLiteral("Выберите дату в календаре"));
    EXPECT_TRUE(view->createButton()->isHidden());

    view->showMonth(2025, 1);
    press(view->previousButton());
    EXPECT_EQ(view->title(), QStringLiteral("Декабрь 2024"));
    // Two presses from December 2024 pass January and land on February 2025.
    press(view->nextButton());
    press(view->nextButton());
    EXPECT_EQ(view->title(), QStringLiteral("Февраль 2025"));
    view->showMonth(2025, 12);
    press(view->nextButton());
    EXPECT_EQ(view->title(), QStringLiteral("Январь 2026"));
    // Lookup covers the days on show alone: the January 2026 grid runs from 29 December to 8
    // February, so the old day gives null.
    EXPECT_EQ(view->cellFor("2025-03-05"), nullptr);
}

TEST_F(CalendarViewTest, DayCellsShowThreeTitlesTheRestAsACountAndTheBell) {
    state::EntryList list;
    for (int i = 1; i <= 5; ++i) {
        list.push_back(entry({.id = "e" + std::to_string(i),
                              .title = "Запись " + std::to_string(i),
                              .content = "",
                              .createdAt = "2025-03-10T10:00:00.000Z"}));
    }
    list.push_back(entry({.id = "bell",
                          .title = "Созвон",
                          .content = "",
                          .createdAt = "2025-03-11T10:00:00.000Z",
                          .reminder = true}));
    // Shares its day with "bell", which shows that one entry with a reminder is enough for the
    // cell's bell, whatever the other entry says.
    list.push_back(entry({.id = "quiet",
                          .title = "Тихо",
                          .content = "",
                          .createdAt = "2025-03-11T11:00:00.000Z",
                          .reminder = false}));
    setEntries(list);

    CalendarCell* busy = cellOf("2025-03-10");
    EXPECT_EQ(busy->titles(), (QStringList{"Запись 1", "Запись 2", "Запись 3"}));
    // Five entries less the three titles shown leave "+2".
    EXPECT_EQ(busy->moreText(), QStringLiteral("+2"));
    EXPECT_FALSE(busy->showsBell());
    CalendarCell* reminded = cellOf("2025-03-11");
    EXPECT_EQ(reminded->titles(), (QStringList{"Созвон", "Тихо"}));
    EXPECT_TRUE(reminded->moreText().isEmpty());
    EXPECT_TRUE(reminded->showsBell());
    EXPECT_TRUE(cellOf("2025-03-12")->titles().isEmpty());

    // A change of the entries redraws the days: an archived entry leaves its day.
    dispatch(ArchiveEntry{"e1"});
    // The pointer taken before the change is read again: the cell is updated in place. Without e1
    // four entries remain, three as titles and one in the count.
    EXPECT_EQ(busy->titles(), (QStringList{"Запись 2", "Запись 3", "Запись 4"}));
    EXPECT_EQ(busy->moreText(), QStringLiteral("+1"));
    dispatch(DeleteEntry{"e2"});
    // Once e2 is gone as well, exactly three are left. They all fit as titles, so the count is
    // empty rather than "+0".
    EXPECT_TRUE(busy->moreText().isEmpty());
    EXPECT_EQ(busy->entryCount(), 3);
}

TEST_F(CalendarViewTest, AScheduledEntryStandsOnBothDaysAndTheSelectionOutlivesTheMonth) {
    setEntries({
        withSchedule(entry({.id = "plan",
                            .title = "План релиза",
                            .content = "",
                            .createdAt = "2025-03-05T10:00:00.000Z"}),
                     "2025-04-02"),
        entry({.id = "april",
               .title = "Апрель",
               .content = "",
               .createdAt = "2025-04-02T08:00:00.000Z"}),
    });
    EXPECT_EQ(cellOf("2025-03-05")->titles(), QStringList{"План релиза"});
    CalendarCell* trailing = cellOf("2025-04-02");
    // The steps below rest on 2 April being a trailing day of the March grid, so the test stops
    // here if it is not.
    ASSERT_TRUE(trailing->isOutside());
    EXPECT_EQ(trailing->titles(), (QStringList{"План релиза", "Апрель"}));

    // Pressing a day of the next month lists it and leaves the month where it is.
    press(trailing);
    EXPECT_EQ(view->shownMonth(), 3);
    EXPECT_EQ(view->selectedDay(), "2025-04-02");
    EXPECT_TRUE(trailing->isSelected());
    // ICU's Russian form puts a narrow no-break space (U+202F) before "г.".
    EXPECT_EQ(view->panelHeading(), QStringLiteral("2 апреля 2025\u202Fг."));
    EXPECT_EQ(listed(), (std::vector<std::string>{"plan", "april"}));
    // A chosen day gives the create button its date, so the button appears.
    EXPECT_FALSE(view->createButton()->isHidden());

    // Another month keeps the choice and its list.
    press(view->previousButton());
    EXPECT_EQ(view->title(), QStringLiteral("Февраль 2025"));
    // The February grid ends on 9 March, so no cell shows 2 April here. The choice is held as a
    // day and not as a cell, which is why it lasts.
    EXPECT_EQ(view->selectedDay(), "2025-04-02");
    EXPECT_EQ(listed(), (std::vector<std::string>{"plan", "april"}));
    view->showMonth(2025, 4);
    // The same day now sits in another cell, the third of the April grid, which has to take over
    // the mark and count as inside.
    EXPECT_TRUE(cellOf("2025-04-02")->isSelected());
    EXPECT_FALSE(cellOf("2025-04-02")->isOutside());

    // A day without entries says so.
    press(cellOf("2025-04-03"));
    // An empty day has its own message, different from the one shown while no day is chosen.
    EXPECT_EQ(view->dayList()->cardCount(), 0);
    EXPECT_EQ(view->dayList()->message(), QStringLiteral("Нет записей на эту дату"));
}

// Walks one cell through the marks that can meet on it. Today, the selection and the pointer each
// win some parts of the look and lose others.
TEST_F(CalendarViewTest, CellLooksFollowTheirPrecedence) {
    CalendarCell* today = cellOf("2025-03-05");
    CalendarCell* other = cellOf("2025-03-06");
    // Today is now the chosen day as well: the border stays today's, while fill and ring come from
    // the selection.
    view->selectDay("2025-03-05");
    EXPECT_EQ(today->targetLook().border, palette::at(palette::cyan500, 50)); // today's wins
    EXPECT_EQ(today->targetLook().fill, palette::at(palette::cyan500, 10));   // selection's wins
    EXPECT_EQ(today->targetLook().ring, palette::at(palette::cyan400, 30));
    view->selectDay("2025-03-06");
    // With the choice moved on, this border is the selection's, and today falls back to its own
    // fainter fill.
    EXPECT_EQ(other->targetLook().border, palette::cyan400);
    EXPECT_EQ(today->targetLook().fill, palette::at(palette::cyan500, 5));
    QTest::mouseMove(other);
    // The move reaches the cell through the event loop, so the hover is waited for and not read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->isHovered(); }));
    EXPECT_EQ(other->targetLook().border, palette::slate600); // the pointer's wins
    // The look eases there over 150 ms.
    EXPECT_NE(other->shownLook().border, palette::slate600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->shownLook().border == palette::slate600; }));

    // Another month puts other days in these places: their looks are there at once, with no
    // fading of the marks that stood there before.
    QTest::mouseMove(view->nextButton());
    // The pointer has just left the grid, so hovering no longer plays a part in the looks compared
    // below.
    view->selectDay("2025-03-05");
    // The fill has to have settled first: the jump below is a real test when a full mark stands in
    // the cell that gets another day.
    ASSERT_TRUE(QTest::qWaitFor([&] { return today->shownLook().fill == today->targetLook().fill; }));
    view->showMonth(2025, 4);
    // The cell of 5 March has index 9 and becomes 9 April, neither today nor chosen. If looks
    // faded over a change of month, it would still show the old fill and ring here.
    for (int i = 0; i < view->cellCount(); ++i) {
        CalendarCell* cell = view->cell(i);
        EXPECT_FALSE(cell->isToday() || cell->isSelected()) << cell->dayKey();
        EXPECT_EQ(cell->shownLook().fill, cell->targetLook().fill) << cell->dayKey();
        EXPECT_EQ(cell->shownLook().ring, cell->targetLook().ring) << cell->dayKey();
    }
}

TEST_F(CalendarViewTest, CardsShowTheEntryAndOpenIt) {
    // "full" has an excerpt, tags, pin and reminder, "bare" has none of them, so the two cards can
    // be compared in height.
    setEntries({
        entry({.id = "full",
               .title = "Разбор инцидента",
               .content = "<p>Причина: <b>таймаут</b> базы</p>",
               .tags = {"работа", "своё"},
               .pinned = true,
               .createdAt = "2025-03-05T06:07:00.000Z",
               .reminder = true}),
        entry({.id = "bare",
               .title = "Пусто",
               .content = "",
               .createdAt = "2025-03-05T20:59:00.000Z"}),
    });
    press(cellOf("2025-03-05"));
    ASSERT_EQ(listed(), (std::vector<std::string>{"full", "bare"}));
    CalendarDayList* list = view->dayList();
    const CalendarCard& card = list->cardLayout(0);
    EXPECT_EQ(card.title(), QStringLiteral("Разбор инцидента"));
    // The excerpt is plain text: the paragraph and bold tags are gone and the words between them
    // are kept.
    EXPECT_EQ(card.excerptLines(), QStringList{"Причина: таймаут базы"});
    ASSERT_EQ(card.chips().size(), 2u);
    EXPECT_EQ(card.chips()[0].label(), QStringLiteral("#работа"));
    EXPECT_EQ(card.chips()[1].colour(), QColor("#64748b"));
    EXPECT_EQ(card.time(), QStringLiteral("09:07")); // local time, 24-hour
    // 20:59 in UTC is 23:59 in Moscow, the last minute in which the local date is still the day
    // the card is listed under.
    EXPECT_EQ(list->cardLayout(1).time(), QStringLiteral("23:59"));
    EXPECT_TRUE(list->cardLayout(1).excerptLines().isEmpty());
    EXPECT_LT(list->cardLayout(1).height(), card.height());

    // The card is reached by a point in the list's viewport, inside the rectangle the list reports
    // for it, and not as a widget of its own.
    const QPoint centre = list->cardRect(1).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    press(view->createButton());
    EXPECT_EQ(events, (QList<std::string>{"open bare", "create 2025-03-05 - -"}));
}

TEST_F(CalendarViewTest, AChangeToTheChosenDaysEntriesKeepsTheListsPlace) {
    state::EntryList list;
    // Thirty cards are more than the panel can show at once, so the list has something to scroll.
    for (int i = 0; i < 30; ++i) {
        list.push_back(entry({.id = "e" + std::to_string(i),
                              .title = "Запись " + std::to_string(i),
                              .content = "",
                              .createdAt = "2025-03-05T10:00:00.000Z"}));
    }
    setEntries(list);
    press(cellOf("2025-03-05"));
    CalendarDayList* day = view->dayList();
    day->setCurrentIndex(20);
    const int scrolled = day->verticalScrollBar()->value();
    // Without a scrolled list the checks below would hold for one that jumps to the top, so the
    // test stops here.
    ASSERT_GT(scrolled, 0);

    // An entry above the keyboard's card leaves the day: the list stays put and the ring stays
    // on its entry.
    dispatch(ArchiveEntry{"e3"});
    ASSERT_EQ(day->cardCount(), 29);
    // The current index follows the entry and not the number: with e3 gone, e20 stands at index
    // 19.
    EXPECT_EQ(day->card(day->currentIndex())->id, "e20");
    // The exact scroll position is left open; the list must not have gone to the top, and the
    // current card must still be at least partly in view.
    EXPECT_GT(day->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(day->cardRect(day->currentIndex()).intersects(day->viewport()->rect()));

    // Another day starts from the top.
    press(cellOf("2025-03-06"));
    press(cellOf("2025-03-05"));
    // The scroll position belongs to one stay on a day: going to another day and back does not
    // bring it back.
    EXPECT_EQ(day->verticalScrollBar()->value(), 0);
}

TEST_F(CalendarViewTest, CreationIsOnItsUtcDateEastOfUtc) {
    // 00:30 on 5 March in Moscow is still 4 March in UTC: the entry stands on the 4th.
    setEntries({entry({.id = "night",
                       .title = "Ночная сборка",
                       .content = "",
                       .createdAt = "2025-03-04T21:30:00.000Z"})});
    EXPECT_EQ(cellOf("2025-03-04")->titles(), QStringList{"Ночная сборка"});
    EXPECT_TRUE(cellOf("2025-03-05")->titles().isEmpty());
    view->selectDay("2025-03-04");
    ASSERT_EQ(listed(), std::vector<std::string>{"night"});
    // The time on the card is local although the day is UTC's: 21:30 plus three hours reads 00:30
    // on a card listed under the 4th.
    EXPECT_EQ(view->dayList()->cardLayout(0).time(), QStringLiteral("00:30"));
}

TEST_F(CalendarViewTest, KeyboardAndScreenReadersReachEveryDay) {
    setEntries(
        {entry({.id = "a", .title = "A", .content = "", .createdAt = "2025-03-05T10:00:00.000Z"})});
    EXPECT_EQ(view->previousButton()->accessibleName(), QStringLiteral("Предыдущий месяц"));
    EXPECT_EQ(view->nextButton()->accessibleName(), QStringLiteral("Следующий месяц"));

    QAccessibleInterface* day = QAccessible::queryAccessibleInterface(cellOf("2025-03-05"));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->role(), QAccessible::Button);
    EXPECT_EQ(day->text(QAccessible::Name), QStringLiteral("5 марта 2025\u202Fг."));
    // The description carries the number of entries, and a day without any says 0 rather than
    // staying silent.
    EXPECT_EQ(day->text(QAccessible::Description), QStringLiteral("Записей: 1"));
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(cellOf("2025-03-06"))->text(QAccessible::Description),
        QStringLiteral("Записей: 0"));
    day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->selectedDay() == "2025-03-05"; }));

    // Tab enters the grid at the chosen day only; arrows walk the days, on into the next month.
    EXPECT_EQ(cellOf("2025-03-05")->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(cellOf("2025-03-06")->focusPolicy(), Qt::ClickFocus);
    cellOf("2025-03-05")->setFocus(Qt::TabFocusReason);
    // Looks the focused widget up for each key, since an arrow moves the focus and the next key
    // has to go to the new cell.
    const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    // Right adds one day and Down adds seven: 5, then 6, then 13 March.
    EXPECT_EQ(static_cast<CalendarCell*>(QApplication::focusWidget())->dayKey(), "2025-03-13");
    key(Qt::Key_Return);
    EXPECT_EQ(view->selectedDay(), "2025-03-13");
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Down); // 20, 27, 3 April (still in the grid), then 10 April
    }
    // The March grid ends on 6 April, so 3 April is reached without a change of month and 10 April
    // turns it. The focus follows the date into the new grid.
    EXPECT_EQ(view->title(), QStringLiteral("Апрель 2025"));
    EXPECT_EQ(static_cast<CalendarCell*>(QApplication::focusWidget())->dayKey(), "2025-04-10");
    key(Qt::Key_Space);
    EXPECT_EQ(view->selectedDay(), "2025-04-10");

    // The panel's cards are buttons named by their titles.
    view->selectDay("2025-03-05");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->dayList());
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("A"));
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The list holds this one request, so choosing days by press, Return and Space has asked the
    // owner for nothing.
    EXPECT_EQ(events, QList<std::string>{"open a"});
}

// Leaves a chosen day and another month behind, goes away and comes back. Both must be forgotten,
// while the entries must be current.
TEST_F(CalendarViewTest, EnteringTheViewAgainStartsAfresh) {
    setEntries({entry({.id = "a",
                       .title = "Было",
                       .content = "",
                       .createdAt = "2025-03-07T10:00:00.000Z"})});
    view->selectDay("2025-03-07");
    press(view->nextButton());
    store.dispatch(SetView{"entries"});
    window.hide();
    // Changes made meanwhile are there on coming back.
    store.dispatch(AddEntry{entry({.id = "b",
                                   .title = "Стало",
                                   .content = "",
                                   .createdAt = "2025-03-08T10:00:00.000Z"})});
    // These dispatches go straight to the store with no turn of the event loop, so the days have
    // to be right as soon as the window is shown again.
    store.dispatch(ArchiveEntry{"a"});
    store.dispatch(SetView{"calendar"});
    window.show();
    // Today's month by the fixture's clock, not the April that was open on leaving.
    EXPECT_EQ(view->title(), QStringLiteral("Март 2025"));
    EXPECT_FALSE(view->selectedDay());
    EXPECT_EQ(view->panelHeading(), QStringLiteral("Выберите дату"));
    EXPECT_FALSE(cellOf("2025-03-07")->isSelected());
    EXPECT_TRUE(cellOf("2025-03-07")->titles().isEmpty());
    EXPECT_EQ(cellOf("2025-03-08")->titles(), QStringList{"Стало"});
    view->selectDay("2025-03-08");
    EXPECT_EQ(listed(), std::vector<std::string>{"b"});
}

TEST_F(CalendarViewTest, TodaysMarkMovesAtLocalMidnight) {
    // A clock that runs, starting a quarter of a second before midnight in Moscow.
    QElapsedTimer running;
    running.start();
    const std::int64_t start = at("2025-03-05T20:59:59.750Z");
    // The clock refers to locals of this test, and the view outlives them. That is why the
    // fixture's clock is put back on the last line.
    view->setClock([&] { return start + running.elapsed(); });
    ASSERT_TRUE(cellOf("2025-03-05")->isToday());
    ASSERT_TRUE(view->midnightArmed());
    // The clock is already running, so at most the quarter second it started with is left.
    EXPECT_LE(view->msToMidnight(), 250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cellOf("2025-03-06")->isToday(); }, 3000));
    EXPECT_FALSE(cellOf("2025-03-05")->isToday());
    // And the next one is a day away.
    EXPECT_GT(view->msToMidnight(), 86'000'000);
    view->setClock([this] { return now; });
}

} // namespace
} // namespace quillary::ui
