/*
 * Checks the journal's card view at two levels. The first tests call the pure parts directly: the
 * choice and order of entries for a given state, the column count for a width, and the look of a
 * tag chip. The later ones run a real root window on a store: they dispatch a journal, drive the
 * grid with mouse, keys or accessibility actions, and read back card rectangles, the current index
 * or the viewer that opened. State goes in through the store and is never set on the view itself,
 * so these tests also cover the way from store to grid.
 */
#include "ui/views/EntriesView.h"

#include "EntryFixtures.h"
#include "state/Dates.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/frame/Header.h"
#include "ui/frame/RootLayout.h"
#include "ui/views/EntryGrid.h"
#include "ui/widgets/EmptyState.h"
#include "ui/widgets/TagChip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;
using test::ids;

// Fields other than the entries keep their defaults, so a test sets only the filter, search or
// sort mode it is about. The list is moved into a shared constant one, the form the state holds.
state::AppState stateWith(state::EntryList entries) {
    state::AppState s;
    s.entries = std::make_shared<const state::EntryList>(std::move(entries));
    return s;
}

// Which entries the view shows, and in what order, for a table of states.
TEST(EntriesChoiceTest, ChoosesFiltersAndOrders) {
    // The entries in a project, archived and trashed all carry the title "журнал", so a search for
    // that word would bring them up if it skipped those filters. An empty `projectId` counts as no
    // project.
    const state::EntryList journal = {
        entry({.id = "free", .title = "Журнал сборки", .content = "<b>strong</b> text"}),
        entry({.id = "markup", .title = "Разметка", .content = "<strong>x</strong>"}),
        entry({.id = "project", .title = "журнал", .content = "", .projectId = "p1"}),
        entry({.id = "emptyProject", .title = "Без проекта", .content = "", .projectId = ""}),
        entry({.id = "archived", .title = "журнал", .content = "", .archived = true}),
        entry({.id = "trashed", .title = "журнал", .content = "", .deleted = true}),
        entry({.id = "latin",
               .title = "Deploy",
               .content = "<p>JOURNAL of ЖУРНАЛ</p>",
               .tags = {"работа"},
               .pinned = true}),
    };
    // No `tag` means no filter by tag, and an empty `search` lets everything through. The two
    // lists are the expected ids in order.
    struct Case {
        const char* name;
        std::optional<std::string> tag;
        std::string search;
        std::vector<std::string> pinned;
        std::vector<std::string> unpinned;
    };
    // "strong" finds "free", where it is text, but not "markup", where it is only a tag's name.
    // "ЖУРНАЛ" finds "free" by its title and "latin" by its content. " text" matches with its
    // space because "free" reads "strong text" once its tags are gone. In the last case "latin"
    // has the tag and "free" has the word, so requiring both leaves nothing.
    const std::vector<Case> cases = {
        {"everything live and free", {}, "", {"latin"}, {"free", "markup", "emptyProject"}},
        {"markup is not text", {}, "strong", {}, {"free"}},
        {"tag names in markup are not text", {}, "<b>", {}, {}},
        {"Cyrillic ignores case", {}, "ЖУРНАЛ", {"latin"}, {"free"}},
        {"Latin ignores case", {}, "journal", {"latin"}, {}},
        {"no trimming", {}, " text", {}, {"free"}},
        {"exact tag", std::string("работа"), "", {"latin"}, {}},
        {"tag case matters", std::string("Работа"), "", {}, {}},
        {"tag and search together", std::string("работа"), "сборки", {}, {}},
    };
    for (const auto& c : cases) {
        state::AppState s = stateWith(journal);
        s.activeTag = c.tag;
        s.searchQuery = c.search;
        const EntryChoice choice = chooseEntries(s);
        EXPECT_EQ(ids(choice.pinned), c.pinned) << c.name;
        EXPECT_EQ(ids(choice.unpinned), c.unpinned) << c.name;
    }
}

// Sorting never mixes the sections: by date alone "newest" would give pv, a, b, pa, yet the pinned
// pv and pa stay together. The dates and titles are picked so that the four modes give four
// different pairs of lists; "newest" and "az" agree on the unpinned ones and differ on the pinned.
TEST(EntriesChoiceTest, SortModesReorderWithinEachSection) {
    const state::EntryList journal = {
        entry({.id = "b", .title = "Бета", .content = "", .createdAt = "2026-01-02T00:00:00.000Z"}),
        entry({.id = "pa",
               .title = "Альфа",
               .content = "",
               .pinned = true,
               .createdAt = "2026-01-01T00:00:00.000Z"}),
        entry(
            {.id = "a", .title = "Альфа", .content = "", .createdAt = "2026-01-03T00:00:00.000Z"}),
        entry({.id = "pv",
               .title = "Вега",
               .content = "",
               .pinned = true,
               .createdAt = "2026-01-04T00:00:00.000Z"}),
    };
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>>
        cases = {{"newest", {"pv", "pa"}, {"a", "b"}},
                 {"oldest", {"pa", "pv"}, {"b", "a"}},
                 {"az", {"pa", "pv"}, {"a", "b"}},
                 {"za", {"pv", "pa"}, {"b", "a"}}};
    for (const auto& [mode, pinned, unpinned] : cases) {
        state::AppState s = stateWith(journal);
        s.sortMode = mode;
        const EntryChoice choice = chooseEntries(s);
        EXPECT_EQ(ids(choice.pinned), pinned) << mode;
        EXPECT_EQ(ids(choice.unpinned), unpinned) << mode;
    }
}

// The pairs sit on both sides of each step: 639 still gives one column and 640 gives two, and
// likewise at 768, 1024 and 1280. Five is the ceiling, even at 2560.
TEST(EntriesChoiceTest, ColumnsFollowTheWindowWidth) {
    const std::vector<std::pair<int, int>> cases = {{320, 1},  {639, 1},  {640, 2},  {767, 2},
                                                    {768, 3},  {1023, 3}, {1024, 4}, {1279, 4},
                                                    {1280, 5}, {1400, 5}, {2560, 5}};
    for (const auto& [width, columns] : cases) {
        EXPECT_EQ(entryColumns(width), columns) << width;
    }
}

// A tag must match a known one exactly to get its colour: "Работа" with a capital falls back to
// slate just like the unknown "api". The "#" before the label depends on the chip's style and is
// not part of the tag.
TEST(EntriesChoiceTest, ChipsTakeTheTagColourOrSlate) {
    const std::vector<std::pair<std::string, QColor>> cases = {{"работа", QColor("#3b82f6")},
                                                               {"разное", QColor("#f43f5e")},
                                                               {"api", QColor("#64748b")},
                                                               {"Работа", QColor("#64748b")}};
    for (const auto& [tag, colour] : cases) {
        EXPECT_EQ(TagChip(tag, kCardChip).colour(), colour) << tag;
    }
    EXPECT_EQ(TagChip("api", kCardChip).label(), QStringLiteral("api"));
    EXPECT_EQ(TagChip("api", kViewerChip).label(), QStringLiteral("#api"));
}

// The real window on a loaded store.
class EntriesViewTest : public ::testing::Test {
protected:
    // The time zone is fixed because cards describe their dates in local time, which would
    // otherwise depend on the machine. A width of 1400 gives the five columns that the index
    // arithmetic in the tests relies on.
    EntriesViewTest()
        : root(store) {
        state::setLocalTimeZone("Europe/Moscow");
        store.dispatch(SetLoading{false});
        root.resize(1400, 1000);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    EntriesView& view() { return *root.entriesView(); }
    EntryGrid& grid() { return *view().grid(); }
    void setJournal(state::EntryList entries) { store.dispatch(SetEntries{std::move(entries)}); }
    // A journal of `count` unpinned entries with growing texts, newest first.
    static state::EntryList journal(int count) {
        // Texts run from 0 to 240 characters in a cycle of seven, and every third entry has no
        // tag, so cards in one row differ in the height they would need on their own.
        state::EntryList list;
        for (int i = 0; i < count; ++i) {
            list.push_back(entry(
                {.id = "e" + std::to_string(i),
                 .title = "Запись " + std::to_string(i),
                 .content = std::string(static_cast<std::size_t>(i % 7) * 40, 'x'),
                 .tags = i % 3 ? std::vector<std::string>{"идеи"} : std::vector<std::string>{}}));
        }
        return list;
    }

    // The root works on the store, so the store is declared first: it is built before the root and
    // destroyed after it.
    state::AppProvider store;
    RootLayout root;
};

// The heading needs a pinned card, the separator needs cards on both sides of it, and the empty
// state shows when no card is left, whether the journal is empty or the search matched nothing.
TEST_F(EntriesViewTest, SectionsAndEmptyStateFollowTheJournal) {
    EXPECT_TRUE(view().emptyState()->isVisible());
    EXPECT_EQ(view().emptyState()->title(), QStringLiteral("Записей пока нет"));
    EXPECT_EQ(view().emptyState()->hint(),
              QStringLiteral("Нажмите «+ Запись» чтобы создать первую"));

    setJournal({entry({.id = "p", .title = "Закреп", .content = "", .pinned = true})});
    EXPECT_FALSE(view().emptyState()->isVisible());
    EXPECT_TRUE(grid().hasHeading());
    EXPECT_FALSE(grid().hasSeparator()) << "only pinned: no separator";
    EXPECT_EQ(grid().cardCount(), 1);

    setJournal({entry({.id = "u", .title = "Обычная", .content = ""})});
    EXPECT_FALSE(grid().hasHeading()) << "only unpinned: no heading";
    EXPECT_FALSE(grid().hasSeparator());

    // The pinned entry is second in the list, so finding it at index 0 shows that the grid
    // reordered the cards.
    setJournal({entry({.id = "u", .title = "Обычная", .content = ""}),
                entry({.id = "p", .title = "Закреп", .content = "", .pinned = true}),
                entry({.id = "u2", .title = "Ещё одна", .content = ""})});
    EXPECT_TRUE(grid().hasHeading());
    EXPECT_TRUE(grid().hasSeparator());
    ASSERT_EQ(grid().cardCount(), 3);
    EXPECT_EQ(grid().card(0)->id, "p") << "the pinned one first, the others in their order";
    EXPECT_EQ(grid().card(1)->id, "u");
    EXPECT_EQ(grid().card(2)->id, "u2");
    // Three cards would fit into one row of five; the pinned one still keeps a row to itself.
    EXPECT_LT(grid().cardRect(0).bottom(), grid().cardRect(1).top()) << "pinned stay above";

    store.dispatch(SetSearch{"ничего такого"});
    EXPECT_TRUE(view().emptyState()->isVisible()) << "no match looks like an empty journal";
}

// Twelve cards make rows of 5, 5 and 2 at the full width. Narrowing and widening again also shows
// that the layout is worked out anew on each resize.
TEST_F(EntriesViewTest, ColumnsFollowTheWindowAndRowsTakeTheTallestCard) {
    setJournal(journal(12));
    EXPECT_EQ(grid().columns(), 5);
    root.resize(700, 1000);
    EXPECT_EQ(grid().columns(), 2);
    root.resize(1400, 1000);
    // Cards of one row share its top and its height, whatever their own text.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(grid().cardRect(i).top(), grid().cardRect(0).top());
        EXPECT_EQ(grid().cardRect(i).height(), grid().cardRect(0).height());
        // `right()` of a QRect is its last pixel, left + width - 1, hence the extra 1. With one
        // card ending at pixel 99 and the next starting at 112, the gap is 112 - 99 - 1 = 12.
        EXPECT_EQ(grid().cardRect(i).left() - grid().cardRect(i - 1).right() - 1, 12);
    }
    // Card 5 starts the second row, so this is the same gap measured downwards, with `bottom()`
    // counted the same way.
    EXPECT_EQ(grid().cardRect(5).top() - grid().cardRect(0).bottom() - 1, 12);
}

TEST(EntriesViewInAFrameTest, ColumnsFollowTheInterfaceNotTheShadowAroundIt) {
    // A window that keeps 16 px around the interface for its shadow, as on a compositing
    // desktop: 655 px of window leave 623 px of interface, one column's worth.
    state::AppProvider store;
    // Declared after the store because it comes to own the root, which must be gone before the
    // store is.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    // Created without a parent; `addWidget` hands it to the window, which deletes it.
    auto* root = new RootLayout(store);
    column->addWidget(root);
    store.dispatch(SetLoading{false});
    store.dispatch(SetEntries{{entry({.id = "a", .title = "А", .content = ""}),
                               entry({.id = "b", .title = "Б", .content = ""})}});
    // Each width is the interface's plus 32 for the two margins: 672 leaves 640, the first width
    // with two columns, and 783 leaves 751, still two. 800, 1056 and 1312 leave 768, 1024 and
    // 1280, where the next columns begin.
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{
             {655, 1}, {672, 2}, {783, 2}, {800, 3}, {1039, 3}, {1056, 4}, {1295, 4}, {1312, 5}}) {
        window.resize(width, 900);
        window.show();
        // The layout passes a new size on to the root through the event loop, so pending events
        // are handled before the columns are read.
        QApplication::processEvents();
        EXPECT_EQ(root->entriesView()->grid()->columns(), columns) << width;
    }
}

TEST_F(EntriesViewTest, PressingACardOpensTheViewer) {
    setJournal({entry({.id = "a", .title = "Первая", .content = "<p>текст</p>"}),
                entry({.id = "b", .title = "Вторая", .content = ""})});
    // Card rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the grid around it.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cardRect(1).center());
    ASSERT_NE(root.viewer(), nullptr);
    EXPECT_EQ(root.viewer()->entryId(), "b");
    EXPECT_EQ(root.rootState().viewedEntry, std::optional<std::string>("b"));
}

// Covers the ring's moves inside the grid and at its edges, then opens the card it ended on.
TEST_F(EntriesViewTest, KeyboardMovesTheRingAndOpens) {
    setJournal(journal(23)); // five columns: rows of 5, 5, 5, 5, 3
    grid().setFocus(Qt::TabFocusReason);
    EXPECT_EQ(grid().currentIndex(), 0);
    // Down and Up move by a whole row, so 1 becomes 6 and then 11. Left at 0 stays put, while
    // Right at 4, the end of the first row, goes on to 5 in the next.
    const std::vector<std::pair<Qt::Key, int>> moves = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 6},  {Qt::Key_Down, 11}, {Qt::Key_Left, 10},
        {Qt::Key_Up, 5},    {Qt::Key_End, 22},  {Qt::Key_Up, 17},   {Qt::Key_Home, 0},
        {Qt::Key_Left, 0},  {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 3},
        {Qt::Key_Right, 4}, {Qt::Key_Right, 5}};
    for (const auto& [key, expected] : moves) {
        QTest::keyClick(&grid(), key);
        EXPECT_EQ(grid().currentIndex(), expected) << key;
    }
    QTest::keyClick(&grid(), Qt::Key_End);
    // Cards 20 to 22 form the last row, so there is nothing below to move to.
    QTest::keyClick(&grid(), Qt::Key_Down);
    EXPECT_EQ(grid().currentIndex(), 22) << "the last row stays";
    // From 22 this goes up to 17 and right to 18. Down would then be 23, one past the end, so the
    // ring lands on 22.
    QTest::keyClick(&grid(), Qt::Key_Up);
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Down);
    EXPECT_EQ(grid().currentIndex(), 22) << "a shorter row takes its last card";
    EXPECT_TRUE(grid().viewport()->rect().contains(grid().cardRect(22))) << "scrolled into view";
    QTest::keyClick(&grid(), Qt::Key_Return);
    ASSERT_NE(root.viewer(), nullptr);
    EXPECT_EQ(root.viewer()->entryId(), "e22");
}

TEST_F(EntriesViewTest, TabReachesTheGridAndFocusComesBackAfterTheViewer) {
    setJournal(journal(3));
    root.header()->searchBox()->setFocus();
    // The number of Tab presses between the search box and the grid does not matter; the limit of
    // 60 only keeps the loop from running forever if the grid is out of reach.
    for (int i = 0; i < 60 && QApplication::focusWidget() != &grid(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), &grid());
    EXPECT_EQ(grid().currentIndex(), 0);
    QTest::keyClick(&grid(), Qt::Key_Right);
    QTest::keyClick(&grid(), Qt::Key_Space);
    ASSERT_NE(root.viewer(), nullptr);
    EXPECT_EQ(root.viewer()->entryId(), "e1");
    root.viewer()->button(QStringLiteral("Закрыть"))->click();
    // Closing the viewer gives the keyboard back to the grid, and the ring is still on the card
    // that was opened, not back on the first.
    EXPECT_EQ(QApplication::focusWidget(), &grid());
    EXPECT_EQ(grid().currentIndex(), 1);
}

TEST_F(EntriesViewTest, TheCardUnderThePointerGlows) {
    setJournal(journal(3));
    // The resting border of card 1 is later compared with card 0 as well, which works because both
    // are unpinned cards in the same state.
    const QColor rest = grid().cardLook(1).border;
    QTest::mouseMove(grid().viewport(), grid().cardRect(1).center());
    // Gives the hover effect time to run its course. The check after the pointer leaves is for an
    // exact colour, so a shorter wait could catch it on the way.
    QTest::qWait(400);
    EXPECT_NE(grid().cardLook(1).border, rest);
    EXPECT_GT(grid().cardLook(1).glow.alpha(), 0);
    EXPECT_EQ(grid().cardLook(0).border, rest);
    EXPECT_EQ(grid().viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(grid().viewport(), grid().cardRect(0).center());
    QTest::qWait(400);
    EXPECT_EQ(grid().cardLook(1).border, rest) << "the glow leaves with the pointer";
    EXPECT_NE(grid().cardLook(0).border, rest);
}

// Measuring every card of a large journal would be slow, so rows out of sight count at an
// estimated height. The test bounds how many rows get measured, at first and after moving through
// the list.
TEST_F(EntriesViewTest, OnlyRowsNearTheViewportAreMeasured) {
    setJournal(journal(20000));
    // 20000 cards in five columns.
    EXPECT_EQ(grid().rowCount(), 4000);
    EXPECT_LT(grid().measuredRowCount(), 20);
    const int before = grid().verticalScrollBar()->maximum();
    EXPECT_GT(before, 4000 * 100) << "unmeasured rows count at an estimate";
    // Paging down measures rows as they come into view, and the card in focus stays visible.
    grid().setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&grid(), Qt::Key_PageDown);
        EXPECT_TRUE(grid().viewport()->rect().intersects(grid().cardRect(grid().currentIndex())));
    }
    // Jumps over thousands of rows that must stay unmeasured; the bound of 200 below would fail if
    // the grid measured its way down.
    QTest::keyClick(&grid(), Qt::Key_End);
    EXPECT_EQ(grid().currentIndex(), 19999);
    EXPECT_TRUE(grid().viewport()->rect().contains(grid().cardRect(19999)));
    // The total height changes as estimates give way to real heights, so the scroll position has
    // to be settled against the new maximum and not the one from before the jump.
    EXPECT_EQ(grid().verticalScrollBar()->value(), grid().verticalScrollBar()->maximum());
    EXPECT_LT(grid().measuredRowCount(), 200);
}

// Cards are painted by the grid and are not widgets, so assistive tools reach them as children of
// the grid's own accessible interface. Role, name, description and press action are checked
// through it.
TEST_F(EntriesViewTest, CardsAreAccessibleButtons) {
    setJournal({entry({.id = "p",
                       .title = "Закреплённая заметка",
                       .content = "",
                       .tags = {"работа", "api"},
                       .pinned = true,
                       .createdAt = "2025-05-05T07:07:03.000Z"}),
                entry({.id = "u", .title = "Обычная", .content = ""})});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* card = list->child(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Закреплённая заметка"));
    const QString description = card->text(QAccessible::Description);
    // 07:07 UTC is 10:07 in Moscow, the same day.
    EXPECT_TRUE(description.contains(QStringLiteral("5 мая 2025"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("закреплена")));
    EXPECT_TRUE(description.contains(QStringLiteral("работа")));
    EXPECT_TRUE(description.contains(QStringLiteral("api")));
    EXPECT_FALSE(
        list->child(1)->text(QAccessible::Description).contains(QStringLiteral("закреплена")));
    // Going down to a child and asking for its index must lead back to the same place, as must
    // asking a card for its parent.
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
    EXPECT_EQ(card->parent(), list);

    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(root.viewer(), nullptr);
    EXPECT_EQ(root.viewer()->entryId(), "p");

    // The children follow the list.
    store.dispatch(SetSearch{"Обычная"});
    // The interface obtained before the search is asked again: it must answer from the cards shown
    // now and not from those it was created with.
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Обычная"));
}

// Compares single pixels of two pictures of the viewport, one at rest and one with the pointer on
// the card.
TEST_F(EntriesViewTest, TheGlowStaysOutsideTheCardItLightsUp) {
    setJournal(journal(3));
    const QRect card = grid().cardRect(1);
    // Well inside the card, clear of its border and text; and just outside it, in the glow.
    const QPoint inside(card.left() + 6, card.center().y());
    // Three pixels to the left of the card falls into the 12-pixel gap before it, so neither
    // card's fill covers the point.
    const QPoint outside(card.left() - 3, card.center().y());
    // Taken before the pointer moves onto the card; both pictures need the same size and scroll
    // position for the points to match.
    const QImage rest = grid().viewport()->grab().toImage();
    QTest::mouseMove(grid().viewport(), card.center());
    QTest::qWait(400);
    ASSERT_GT(grid().cardLook(1).glow.alpha(), 0);
    const QImage lit = grid().viewport()->grab().toImage();
    const qreal ratio = grid().viewport()->devicePixelRatioF();
    // The grabbed picture is in device pixels and the points are in logical ones: at a ratio of 2
    // the point (100, 50) is read at (200, 100).
    const auto at = [ratio](const QImage& image, QPoint p) { return image.pixel(p * ratio); };
    EXPECT_EQ(at(lit, inside), at(rest, inside)) << "the card's own fill keeps its colour";
    EXPECT_NE(at(lit, outside), at(rest, outside)) << "the glow shows around it";
}

} // namespace
} // namespace quillary::ui
