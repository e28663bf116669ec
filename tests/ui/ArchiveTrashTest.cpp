/*
 * Drives the archive and trash shelves through their real widgets and checks what each press does.
 * A test loads records into the store, opens a view over them, clicks or types, and then compares
 * three witnesses: the records now in the store, the action codes added to the crash log, and the
 * toasts and opened entries that the callbacks wrote into a list. Records are loaded before a view
 * opens, because opening marks the place in the log from which actions are counted. The open lists
 * follow later dispatches, so tests read them again without building a new view.
 */
#include "ShelfFixtures.h"
#include "WidgetInput.h"
#include "state/Dates.h"
#include "ui/theme/Button.h"
#include "ui/theme/Palette.h"
#include "ui/views/ArchiveView.h"
#include "ui/views/ShelfList.h"
#include "ui/views/TrashView.h"
#include "ui/widgets/ScrollAreaAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;
using test::ids;

// Presses a button as assistive technology does; the press animates before it clicks.
void pressAccessibly(QAbstractButton* button, const std::function<bool()>& done) {
    test::pressAccessibly(button);
    // The click comes after the call returns, so the effect is awaited here by running the event
    // loop. A timeout is reported as a failure, but the calling test goes on.
    EXPECT_TRUE(QTest::qWaitFor(done));
}

// Gives the name a screen reader would be told, which can come from a button's text or its tooltip
// and need not be set by hand. The widget must not be null.
QString accessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// One shelf view in a real window over a real store; toasts and opened entries are written down.
class ShelfTest : public ::testing::Test {
public:
    ShelfTest() {
        // The zone is not part of the store, so it is set again for each test; one that switches
        // to another zone does not change the dates of the next.
        state::setLocalTimeZone("Europe/Moscow");
        // A fixed clock keeps anything stamped during a test the same on each run. It is put in
        // place before the first dispatch.
        store.env().now = [] { return std::string("2026-02-01T09:00:00.000Z"); };
        store.dispatch(SetLoading{false});
        // At 1400 pixels the cards stand in three columns, which the layout and keyboard tests
        // count on.
        window.resize(1400, 900);
    }

    // Replaces the records of both kinds. It may be called again while a view is open, and the
    // tests that loop over cases use this to check that the view follows.
    void load(state::ProjectList projects, state::EntryList entries) {
        store.dispatch(SetProjects{std::move(projects)});
        store.dispatch(SetEntries{std::move(entries)});
    }
    // The sample holds archived projects pa and pb, trashed project pt, archived entries a1
    // (pinned) and a2, and trashed entries t1 (pinned), t2 and t3. Entry t3 belongs to pt and is
    // also flagged archived. Tests address rows and cards by their position in this order.
    void loadJournal() { load(test::shelfProjects(), test::shelfEntries()); }

    ShelfList* openArchive() {
        store.dispatch(SetView{"archive"});
        ArchiveView::Actions actions;
        // Opened entries and toasts share one list, so a test can check their order as well as
        // their text: "open a1" for an entry, "warn: ..." for a toast.
        actions.onSelectEntry = [this](const state::Entry& e) { events.push_back("open " + e.id); };
        actions.showToast = [this](const QString& message, const QString& type) {
            events.push_back(type.toStdString() + ": " + message.toStdString());
        };
        // The window is the parent and deletes the view; the pointer kept here is for access and
        // does not own it.
        archive = new ArchiveView(store, std::move(actions), &window);
        return show(archive, archive->list());
    }
    ShelfList* openTrash() {
        store.dispatch(SetView{"trash"});
        TrashView::Actions actions;
        actions.showToast = [this](const QString& message, const QString& type) {
            events.push_back(type.toStdString() + ": " + message.toStdString());
        };
        trash = new TrashView(store, std::move(actions), &window);
        return show(trash, trash->list());
    }

    // The actions logged since the view opened, oldest first.
    std::vector<std::string> logged() const {
        // The newest record is at the front, so those added since the mark have the indexes 0 to
        // size - logStart - 1. With a mark of 5 and a size of 7, the loop reads index 1 and then
        // 0, which is oldest first. This holds as long as the log has only grown since the mark.
        const auto& log = *store.state().crashLog;
        std::vector<std::string> codes;
        // The test happens before the decrement, so the unsigned index does not wrap inside the
        // body, and a log without new records gives an empty result.
        for (std::size_t i = log.size() - logStart; i-- > 0;) {
            codes.push_back(log[i]->action + (log[i]->level == "warn" ? " (warn)" : ""));
        }
        return codes;
    }
    // Searches the store's current entries whatever shelf they are on. A null result means that
    // the entry is gone for good, while a trashed one is still found with its deleted flag set.
    state::EntryPtr stored(const std::string& id) const {
        for (const auto& e : *store.state().entries) {
            if (e->id == id) {
                return e;
            }
        }
        return nullptr;
    }

    // Declared before the window, so it is destroyed after it: the views are deleted with the
    // window while the store they refer to still exists.
    state::AppProvider store;
    QWidget window;
    // Null until the view is opened. Looping tests check this to open a view once and reuse it.
    ArchiveView* archive = nullptr;
    TrashView* trash = nullptr;
    std::vector<std::string> events;
    // Size of the log when counting began. A test that runs several cases in one view moves it
    // forward before each action.
    std::size_t logStart = 0;

private:
    ShelfList* show(QWidget* view, ShelfList* list) {
        view->setGeometry(window.rect());
        view->show();
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. This is an EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Taken last, so that whatever loading and opening put in the log is not counted as the
        // test's own doing.
        logStart = store.state().crashLog->size();
        return list;
    }
};

// The first case opens both views and the later ones just reload the store, so the counts must
// follow the data in views that already exist. The words do not change with the number: one entry
// still reads "1 записей".
TEST_F(ShelfTest, HeadingsCountTheirShelvesWithTheSameWords) {
    struct Case {
        const char* name;
        state::ProjectList projects;
        state::EntryList entries;
        QString archive;
        QString trash;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, "0 записей, 0 проектов", "0 записей, 0 проектов"},
        {"one archived entry",
         {},
         {entry({.id = "a", .title = "А", .content = "", .archived = true})},
         "1 записей, 0 проектов",
         "0 записей, 0 проектов"},
        {"the sample journal", test::shelfProjects(), test::shelfEntries(), "2 записей, 2 проектов",
         "3 записей, 1 проектов"},
    };
    for (const auto& c : cases) {
        load(c.projects, c.entries);
        ShelfList* a = archive ? archive->list() : openArchive();
        ShelfList* t = trash ? trash->list() : openTrash();
        archive->show();
        EXPECT_EQ(a->heading()->countsText(), c.archive) << c.name;
        trash->show();
        EXPECT_EQ(t->heading()->countsText(), c.trash) << c.name;
        EXPECT_EQ(accessibleName(t->heading()), "Корзина");
        // Projects count as well as entries: the trash is empty when both are zero. In the second
        // case the one entry is archived, so the trash must still hide its clear button and show
        // its empty text.
        const bool trashEmpty = t->entryCount() + t->projectCount() == 0;
        EXPECT_EQ(t->heading()->clearButton()->isVisible(), !trashEmpty) << c.name;
        EXPECT_EQ(t->emptyState()->isVisible(), trashEmpty) << c.name;
        EXPECT_EQ(t->entriesLabel()->isVisible(), t->entryCount() > 0) << c.name;
        // The archive has no clear button at all, which is different from the trash, where the
        // button exists and is hidden.
        EXPECT_EQ(a->heading()->clearButton(), nullptr);
    }
}

// The single entry is live, neither archived nor deleted, so it must turn up on neither shelf
// although the store is not empty.
TEST_F(ShelfTest, EmptyShelvesSaySoAndShowNoSections) {
    load({}, {entry({.id = "l", .title = "Живая", .content = ""})});
    ShelfList* a = openArchive();
    EXPECT_TRUE(a->emptyState()->isVisible());
    EXPECT_EQ(a->emptyState()->text(), "Архив пуст");
    EXPECT_FALSE(a->projectsLabel()->isVisible());
    EXPECT_FALSE(a->entriesLabel()->isVisible());
    archive->hide();
    ShelfList* t = openTrash();
    EXPECT_EQ(t->emptyState()->text(), "Корзина пуста");
    EXPECT_TRUE(t->emptyState()->isVisible());
    EXPECT_FALSE(t->notice()->isVisible());
    EXPECT_FALSE(t->heading()->clearButton()->isVisible());
}

// Whole id lists are compared, so an extra record, a missing one or a changed order fails.
TEST_F(ShelfTest, EachShelfListsItsOwnRecordsInStoreOrder) {
    loadJournal();
    ShelfList* a = openArchive();
    EXPECT_EQ(ids(a->projects()), (std::vector<std::string>{"pa", "pb"}));
    // The archived entry of the trashed project is in the trash only.
    EXPECT_EQ(ids(a->entries()), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_FALSE(a->emptyState()->isVisible());
    EXPECT_TRUE(a->projectsLabel()->isVisible());
    EXPECT_EQ(a->projectsLabel()->text(), "Проекты");
    archive->hide();
    ShelfList* t = openTrash();
    EXPECT_EQ(ids(t->projects()), (std::vector<std::string>{"pt"}));
    EXPECT_EQ(ids(t->entries()), (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST_F(ShelfTest, ProjectRowsShowTheirDayColumnsAndButtons) {
    // Tokyo is nine hours ahead of UTC: 22:30 on 5 January becomes 07:30 on the 6th, while 10:00
    // becomes 19:00 on the same day. The two projects thus cover a date that shifts and one that
    // does not.
    state::setLocalTimeZone("Asia/Tokyo");
    load({test::shelved("pa", "Старый сайт", {test::column("c", "К", "#3b82f6")}, true, false,
                        "2026-01-05T22:30:00.000Z"),
          test::shelved("pt", "Прототип", {}, false, true, "2026-01-05T10:00:00.000Z")},
         {});
    ShelfList* a = openArchive();
    ShelfProjectRow* row = a->projectRow(0);
    // The local day, not the UTC one.
    EXPECT_EQ(row->dateText(), "06.01.2026");
    EXPECT_EQ(row->columnsText(), "1 столбцов");
    std::vector<QString> names;
    for (const auto& [command, button] : row->buttons().buttons) {
        names.push_back(accessibleName(button));
    }
    // The order of the buttons is checked too. An archived project cannot be deleted for good from
    // here; that button is offered in the trash.
    EXPECT_EQ(names, (std::vector<QString>{"Восстановить", "В корзину"}));
    archive->hide();
    ShelfList* t = openTrash();
    row = t->projectRow(0);
    EXPECT_EQ(row->dateText(), "05.01.2026");
    // A project without columns leaves the text empty and does not say zero.
    EXPECT_TRUE(row->columnsText().isEmpty());
    names.clear();
    for (const auto& [command, button] : row->buttons().buttons) {
        names.push_back(accessibleName(button));
    }
    EXPECT_EQ(names, (std::vector<QString>{"Восстановить", "В архив", "Удалить навсегда"}));
}

// Trashing an archived project is refused while anything of it is pinned, wherever that is.
TEST_F(ShelfTest, ArchivedProjectWithPinnedContentStaysOutOfTheTrash) {
    struct Case {
        const char* name;
        bool pinnedColumn;
        std::optional<test::EntryFields> entry;
        bool refused;
    };
    // The first case has content with no pin, which shows that the pin causes the refusal and not
    // the mere presence of an entry. The others put one pin in a column, then in a live, an
    // archived and a trashed entry.
    const std::vector<Case> cases = {
        {"nothing pinned", false, test::EntryFields{.id = "e", .title = "E", .content = ""}, false},
        {"pinned column", true, std::nullopt, true},
        {"pinned live entry", false,
         test::EntryFields{.id = "e", .title = "E", .content = "", .pinned = true}, true},
        {"pinned archived entry", false,
         test::EntryFields{
             .id = "e", .title = "E", .content = "", .pinned = true, .archived = true},
         true},
        {"pinned trashed entry", false,
         test::EntryFields{.id = "e", .title = "E", .content = "", .pinned = true, .deleted = true},
         true},
    };
    for (const auto& c : cases) {
        state::EntryList entries;
        if (c.entry) {
            // The case is const, so its fields are copied before the entry is tied to project
            // "pa".
            test::EntryFields fields = *c.entry;
            fields.projectId = "pa";
            entries.push_back(entry(fields));
        }
        // Loading again also brings back the project that an accepted case has just moved to the
        // trash.
        load({test::shelved("pa", "Старый сайт",
                            {test::column("c", "К", "#3b82f6", c.pinnedColumn)}, true, false)},
             entries);
        ShelfList* a = archive ? archive->list() : openArchive();
        // The view stays open across cases, so the mark and the events are reset here to leave
        // just what the click below causes.
        logStart = store.state().crashLog->size();
        events.clear();
        QTest::mouseClick(a->projectRow(0)->button(ShelfCommand::Trash), Qt::LeftButton);
        if (c.refused) {
            EXPECT_EQ(events, (std::vector<std::string>{
                                  "warn: Нельзя удалить проект с закреплённым содержимым."}))
                << c.name;
            // A refusal shows a toast and leaves no record in the log; an accepted move does the
            // reverse.
            EXPECT_TRUE(logged().empty()) << c.name;
            EXPECT_EQ(a->projectCount(), 1) << c.name;
        } else {
            EXPECT_TRUE(events.empty()) << c.name;
            EXPECT_EQ(logged(), (std::vector<std::string>{"DELETE_PROJECT"})) << c.name;
            EXPECT_EQ(a->projectCount(), 0) << c.name;
        }
    }
}

TEST_F(ShelfTest, ArchiveCardsReadRestoreAndTrashWithTheirGuard) {
    loadJournal();
    ShelfList* a = openArchive();
    ShelfEntryCard* pinned = a->entryCard(0);
    // A pinned card in the archive shows a pin, while the badge belongs to pinned cards in the
    // trash.
    EXPECT_TRUE(pinned->showsPin());
    EXPECT_FALSE(pinned->showsBadge());
    EXPECT_FALSE(a->entryCard(1)->showsPin());
    EXPECT_EQ(pinned->cardLayout().chips.size(), 2u);
    EXPECT_EQ(pinned->cardLayout().chips[0].label(), "#bug");
    // The icon-only button is named by its tooltip.
    theme::Button* toTrash = pinned->button(ShelfCommand::Trash);
    EXPECT_TRUE(toTrash->text().isEmpty());
    EXPECT_EQ(toTrash->toolTip(), "В корзину");
    EXPECT_EQ(accessibleName(toTrash), "В корзину");

    QTest::mouseClick(pinned->button(ShelfCommand::Read), Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"open a1"}));
    // The entry is pinned, so this click must end in a toast, with the entry left where it was and
    // nothing logged.
    QTest::mouseClick(toTrash, Qt::LeftButton);
    EXPECT_EQ(events.back(), "warn: Нельзя удалить закреплённую запись. Сначала открепите.");
    EXPECT_TRUE(logged().empty());

    pressAccessibly(a->entryCard(1)->button(ShelfCommand::Trash),
                    [&] { return a->entryCount() == 1; });
    // Trashing from the archive clears the archived flag, so a later restore brings the entry back
    // as live.
    EXPECT_TRUE(stored("a2")->deleted);
    EXPECT_FALSE(stored("a2")->archived);
    // Restoring is allowed for a pinned entry, and the pin survives it.
    QTest::mouseClick(a->entryCard(0)->button(ShelfCommand::Restore), Qt::LeftButton);
    EXPECT_FALSE(stored("a1")->archived);
    EXPECT_TRUE(stored("a1")->pinned);
    // Opening an entry and the refused click leave no codes here.
    EXPECT_EQ(logged(), (std::vector<std::string>{"DELETE_ENTRY", "RESTORE_ENTRY"}));
    EXPECT_EQ(a->heading()->countsText(), "0 записей, 2 проектов");
    // The two events are the opened entry and the refusal.
    EXPECT_EQ(events.size(), 2u) << "no toast on success";
}

TEST_F(ShelfTest, RestoringAProjectFromTheTrashLeavesItsEntriesThere) {
    loadJournal();
    ShelfList* t = openTrash();
    // Entry t3 belongs to this project, yet it must stay in the trash when its project leaves.
    QTest::mouseClick(t->projectRow(0)->button(ShelfCommand::Restore), Qt::LeftButton);
    EXPECT_EQ(t->projectCount(), 0);
    EXPECT_EQ(ids(t->entries()), (std::vector<std::string>{"t1", "t2", "t3"}));
    EXPECT_TRUE(stored("t3")->deleted);
    // Each entry comes back on its own; the archived one leaves the archive flag behind.
    QTest::mouseClick(t->entryCard(2)->button(ShelfCommand::Restore), Qt::LeftButton);
    EXPECT_FALSE(stored("t3")->deleted);
    EXPECT_FALSE(stored("t3")->archived);
    EXPECT_EQ(logged(), (std::vector<std::string>{"RESTORE_PROJECT", "RESTORE_ENTRY"}));
    EXPECT_TRUE(events.empty());
}

TEST_F(ShelfTest, TrashButtonsArchiveAndDeleteForGood) {
    loadJournal();
    ShelfList* t = openTrash();
    QTest::mouseClick(t->entryCard(1)->button(ShelfCommand::DeleteForever), Qt::LeftButton);
    EXPECT_EQ(stored("t2"), nullptr);
    // This is t1, which is pinned: the pin bars deleting for good but not moving to the archive.
    QTest::mouseClick(t->entryCard(0)->button(ShelfCommand::Archive), Qt::LeftButton);
    EXPECT_TRUE(stored("t1")->archived);
    // Archiving clears the deleted flag, so the entry leaves the trash.
    EXPECT_FALSE(stored("t1")->deleted);
    // Deleting the project takes its entries with it, at once.
    QTest::mouseClick(t->projectRow(0)->button(ShelfCommand::DeleteForever), Qt::LeftButton);
    EXPECT_EQ(stored("t3"), nullptr);
    EXPECT_EQ(logged(), (std::vector<std::string>{"PERMANENTLY_DELETE", "ARCHIVE_ENTRY",
                                                  "PERM_DELETE_PROJECT"}));
    // t2 was deleted, t1 archived and t3 removed with its project, so nothing is left.
    EXPECT_TRUE(t->emptyState()->isVisible());
    EXPECT_TRUE(events.empty());
}

TEST_F(ShelfTest, PinnedTrashedEntryCannotBeDeletedForGood) {
    loadJournal();
    ShelfList* t = openTrash();
    ShelfEntryCard* card = t->entryCard(0);
    EXPECT_TRUE(card->showsBadge());
    EXPECT_EQ(card->borderColour(), palette::at(palette::amber500, 30));
    // An unpinned card is compared as well, to show that the amber border comes from the pin.
    EXPECT_EQ(t->entryCard(1)->borderColour(), palette::at(palette::slate700, 50));
    theme::Button* remove = card->button(ShelfCommand::DeleteForever);
    EXPECT_FALSE(remove->isEnabled());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(remove);
    EXPECT_EQ(iface->text(QAccessible::Name), "Удалить навсегда");
    EXPECT_TRUE(iface->state().disabled);
    // Qt does not let a disabled button be clicked, so neither the store nor the log may change.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_NE(stored("t1"), nullptr);
    EXPECT_TRUE(logged().empty());

    // Unpinned elsewhere, the same card offers the delete again.
    store.dispatch(UnpinEntry{"t1"});
    // The card is asked for again after the dispatch, so the checks hold whether the list kept the
    // widget or made a new one.
    card = t->entryCard(0);
    EXPECT_FALSE(card->showsBadge());
    EXPECT_TRUE(card->button(ShelfCommand::DeleteForever)->isEnabled());
    EXPECT_EQ(card->button(ShelfCommand::DeleteForever)->style(), &theme::redButton());
}

TEST_F(ShelfTest, EmptyingTheTrashKeepsPinnedEntriesWithTheirNotice) {
    loadJournal();
    ShelfList* t = openTrash();
    EXPECT_TRUE(t->notice()->isVisible());
    // The number counts the pinned entries in the trash, here t1 alone, and not all three.
    EXPECT_EQ(t->notice()->text(), "1 закреплённых записей нельзя удалить, пока не откреплены");
    QTest::mouseClick(t->heading()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(events,
              (std::vector<std::string>{"warn: 1 закреплённых записей останутся в корзине"}));
    // The code has no "(warn)" suffix: the warning goes to the user as a toast, while the log
    // treats the clean-up as an ordinary action.
    EXPECT_EQ(logged(), (std::vector<std::string>{"EMPTY_TRASH"}));
    // The front record is the newest. Its figures count what was removed: t2 and t3 of the three
    // entries, and project pt.
    EXPECT_EQ(store.state().crashLog->front()->details, "Очищена корзина: 2 записей, 1 проектов");
    EXPECT_EQ(ids(t->entries()), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(t->projectCount(), 0);
    EXPECT_TRUE(t->entryCard(0)->showsBadge());
    EXPECT_TRUE(t->notice()->isVisible());
    // The button stays because the trash still holds something, even though pressing it cannot
    // remove the pinned entry.
    EXPECT_TRUE(t->heading()->clearButton()->isVisible());
    EXPECT_EQ(t->heading()->countsText(), "1 записей, 0 проектов");

    // Pressed again, only the warning and the (empty) clean-up are left.
    QTest::mouseClick(t->heading()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(ids(t->entries()), (std::vector<std::string>{"t1"}));

    // Without pinned entries the trash empties without a word.
    store.dispatch(UnpinEntry{"t1"});
    events.clear();
    QTest::mouseClick(t->heading()->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(t->emptyState()->isVisible());
    EXPECT_FALSE(t->heading()->clearButton()->isVisible());
    EXPECT_FALSE(t->notice()->isVisible());
    // An empty trash does nothing when asked.
    const std::size_t before = store.state().crashLog->size();
    // Called directly, since the hidden button can no longer be clicked. An unchanged log size
    // shows that no action was recorded.
    trash->emptyTrash();
    EXPECT_EQ(store.state().crashLog->size(), before);
}

// A screen reader counts the trash's children (its viewport and its scroll bar), the trash is
// emptied, the bar hides, and the reader asks for the child it counted last.
TEST_F(ShelfTest, EmptyingTheTrashLeavesNoChildPastTheEndForAScreenReader) {
    // Comes before the first accessible query for the list, because Qt keeps the interface it has
    // once made for an object.
    installScrollAreaAccessibility();
    state::EntryList trashed;
    // Forty cards in three columns make fourteen rows, enough to need the scroll bar.
    for (int i = 0; i < 40; ++i) {
        trashed.push_back(entry({.id = "t" + std::to_string(i),
                                 .title = "Запись " + std::to_string(i),
                                 .deleted = true}));
    }
    load({}, std::move(trashed));
    ShelfList* t = openTrash();
    // The same interface is kept throughout, as a screen reader would hold it while the list
    // changes underneath.
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(t);
    ASSERT_TRUE(t->verticalScrollBar()->isVisible());
    ASSERT_EQ(area->childCount(), 2);

    pressAccessibly(t->heading()->clearButton(), [&] { return t->entryCount() == 0; });
    // The bar may hide later than the entries go, so its disappearance is awaited separately
    // before children are counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(area->childCount(), 1);
    // Index 1 was the scroll bar a moment ago. Now it is past the end and must give null, as must
    // a negative index.
    EXPECT_EQ(area->child(1), nullptr);
    EXPECT_EQ(area->child(-1), nullptr);
    ASSERT_NE(area->child(0), nullptr);
    EXPECT_EQ(area->child(0)->object(), t->viewport());
    EXPECT_EQ(area->indexOfChild(area->child(0)), 0);
}

TEST_F(ShelfTest, CardColumnsFollowTheWindowWidth) {
    // Each limit is tried on both sides: 767 gives one column and 768 two, 1023 gives two and 1024
    // three.
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{
             {600, 1}, {767, 1}, {768, 2}, {1023, 2}, {1024, 3}, {1400, 3}}) {
        EXPECT_EQ(shelfColumns(width), columns) << width;
    }
    loadJournal();
    ShelfList* a = openArchive();
    EXPECT_EQ(a->columns(), 3);
    window.resize(800, 700);
    // The view has no layout to resize it with the window, so its geometry is set by hand.
    archive->setGeometry(window.rect());
    EXPECT_EQ(a->columns(), 2);
    const QRect first = a->entryCard(0)->geometry();
    const QRect second = a->entryCard(1)->geometry();
    EXPECT_EQ(first.top(), second.top());
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a card from 0 to
    // 99 and the next starting at 112 are 112 - 99 - 1 = 12 apart.
    EXPECT_EQ(second.left() - first.right() - 1, 12);
    EXPECT_EQ(first.width(), second.width());
}

// A long archive makes widgets only for what is near the viewport, and keyboard travel
// through it scrolls each focused button into view.
TEST_F(ShelfTest, LongShelvesMakeOnlyWhatIsNearTheViewport) {
    state::EntryList entries;
    for (int i = 0; i < 3000; ++i) {
        entries.push_back(
            entry({.id = "e" + std::to_string(i),
                   .title = "Запись " + std::to_string(i),
                   .content = "<p>Текст записи номер " + std::to_string(i) + "</p>",
                   .tags = i % 3 ? std::vector<std::string>{} : std::vector<std::string>{"bug"},
                   .archived = true}));
    }
    load({}, entries);
    ShelfList* a = openArchive();
    EXPECT_LT(a->liveEntryCards(), 60);
    // Asking for a card far down scrolls to it and makes its widget; the checks below confirm
    // both, and that the cards passed over were not all kept.
    ShelfEntryCard* last = a->entryCard(2999);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(a->viewport()->rect().contains(last->geometry()));
    EXPECT_LT(a->liveEntryCards(), 60);
    EXPECT_EQ(a->verticalScrollBar()->value(), a->verticalScrollBar()->maximum());

    a->scrollToTop();
    // Focus starts on the first button of the first card, so the first Tab already lands on the
    // second button.
    a->entryCard(0)->button(ShelfCommand::Read)->setFocus(Qt::TabFocusReason);
    std::vector<QString> visited;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The buttons are direct children of their card, so a failed cast means that Tab has left
        // the cards.
        auto* card = qobject_cast<ShelfEntryCard*>(focus->parentWidget());
        ASSERT_NE(card, nullptr) << i;
        // The button's position is relative to its card and is mapped to the viewport to see
        // whether all of it is in view.
        const QRect inView(card->mapTo(a->viewport(), focus->pos()), focus->size());
        EXPECT_TRUE(a->viewport()->rect().contains(inView)) << i;
        visited.push_back(card->accessibleName() + " " + accessibleName(focus));
    }
    // Three buttons a card, card after card in reading order.
    EXPECT_EQ(visited[0], "Запись 0 Восстановить");
    EXPECT_EQ(visited[1], "Запись 0 В корзину");
    EXPECT_EQ(visited[2], "Запись 1 Читать");
    // Step k lands on button (k + 1) % 3 of card (k + 1) / 3: step 59 gives button 0 of card 20,
    // its "Читать".
    EXPECT_EQ(visited[59], "Запись 20 Читать");
    EXPECT_GT(a->verticalScrollBar()->value(), 0);
    EXPECT_LT(a->liveEntryCards(), 80);
}

// When the focused card leaves, the card now in its place takes the focus.
TEST_F(ShelfTest, FocusStaysInPlaceWhenItsCardLeaves) {
    loadJournal();
    ShelfList* t = openTrash();
    theme::Button* restore = t->entryCard(1)->button(ShelfCommand::Restore);
    restore->setFocus(Qt::TabFocusReason);
    // Space presses the focused button, so the card is removed by the very widget that holds the
    // focus.
    QTest::keyClick(restore, Qt::Key_Space);
    EXPECT_FALSE(stored("t2")->deleted);
    ASSERT_EQ(ids(t->entries()), (std::vector<std::string>{"t1", "t3"}));
    // Index 1 is now t3, and the focus lands on the same command as before, not just on the same
    // card.
    EXPECT_EQ(QApplication::focusWidget(), t->entryCard(1)->button(ShelfCommand::Restore));

    // The last one gone, the focus goes back to the one before it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), t->entryCard(0)->button(ShelfCommand::Restore));
}

TEST_F(ShelfTest, EnteringTheViewAgainStartsAtTheTop) {
    state::EntryList entries;
    for (int i = 0; i < 200; ++i) {
        entries.push_back(
            entry({.id = "e" + std::to_string(i), .title = "З", .content = "", .deleted = true}));
    }
    load({}, entries);
    ShelfList* t = openTrash();
    // Called for its side effect: reaching the last card scrolls the list down, so there is a
    // position to lose.
    t->entryCard(199);
    EXPECT_GT(t->verticalScrollBar()->value(), 0);
    // The view is left and entered again both in the store and on screen, as the test itself has
    // to do the switching.
    store.dispatch(SetView{"entries"});
    trash->hide();
    store.dispatch(SetView{"trash"});
    trash->show();
    EXPECT_EQ(t->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace quillary::ui
