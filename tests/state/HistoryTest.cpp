// Undo and redo: every change of the records can be taken back and done again, through the
// synchroniser into the data file like any other change, and the history stays small.

#include "state/History.h"

#include "Session.h"

#include <functional>
#include <map>
#include <random>

namespace quillary::state::test {
namespace {

using namespace actions;

// Field by field, in list order.
template <typename List> void expectSameList(const List& expected, const List& actual) {
    // A fatal assertion returns from this helper only, so the caller goes on; here it keeps the
    // loop from indexing past the end of a shorter actual list.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i]->id, actual[i]->id) << "at " << i;
        EXPECT_TRUE(*expected[i] == *actual[i]) << expected[i]->id;
    }
}

// Field by field, whatever the order (the data file gives its rows in its own order).
template <typename List> void expectSameRecords(const List& expected, const List& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    // Duplicate ids in the actual list fall together in this map. With equal sizes and distinct
    // expected ids, a duplicate therefore shows up below as another record that is missing.
    std::map<std::string, typename List::value_type> byId;
    for (const auto& record : actual) {
        byId[record->id] = record;
    }
    for (const auto& record : expected) {
        const auto found = byId.find(record->id);
        ASSERT_NE(found, byId.end()) << record->id << " is missing";
        EXPECT_TRUE(*record == *found->second) << record->id;
    }
}

// Compares the records and tags only. The log and the views are left out because an undo adds a
// log record of its own and leaves the view where it is; tests that care about those check them
// separately.
void expectSameState(const AppState& expected, const AppState& actual) {
    expectSameList(*expected.entries, *actual.entries);
    expectSameList(*expected.projects, *actual.projects);
    EXPECT_EQ(*expected.customTags, *actual.customTags);
}

// What the next start loads from the folder equals `expected`.
void expectStored(const std::filesystem::path& folder, const AppState& expected) {
    // A second Session reads the folder, so the comparison sees what reached the data file and not
    // what the first one holds in memory. Some callers still have their own Session open and must
    // settle it before calling this.
    Session next(folder);
    ASSERT_TRUE(next.sync.databaseInUse());
    expectSameRecords(*expected.entries, *next.store.state().entries);
    expectSameRecords(*expected.projects, *next.store.state().projects);
    EXPECT_EQ(*expected.customTags, *next.store.state().customTags);
}

// Works on a copy, because the record passed in may be shared with the store's current state and
// with states a test has saved for comparison.
EntryPtr withContent(EntryPtr entry, std::string content) {
    auto copy = std::make_shared<Entry>(*entry);
    copy->content = std::move(content);
    return copy;
}

// A small journal with something of every kind: live, pinned, archived and trashed entries,
// a live, an archived and a trashed project with entries, and a custom tag.
void seed(Session& s) {
    // The actions in everyChange and the other tests name these ids, so renaming a record or
    // changing its flags here changes what those cases exercise. EMPTY_TRASH, for one, needs both
    // trashed entries and a trashed project.
    EntryList entries{
        withContent(makeEntry("live", "Живая"),
                    "<p>Текст <b>с разметкой</b> &amp; эмодзи 🙂</p>"),
        makeEntry("pinned", "Закреплённая", true),
        makeEntry("archived", "В архиве", false, true),
        makeEntry("trashed", "В корзине", false, false, true),
        makeEntry("trashed-pinned", "Закреплённая в корзине", true, false, true),
        makeEntry("card", "Карточка", false, false, false, "p-live"),
        makeEntry("card2", "Вторая карточка", false, false, false, "p-live"),
        makeEntry("gone-card", "Карточка удалённого", false, false, true, "p-trash"),
    };
    ProjectList projects{makeProject("p-live", "Проект"),
                         makeProject("p-archived", "Архивный", true),
                         makeProject("p-trash", "Удалённый", false, true)};
    // The import and the tag leave two steps in the history. StepsGoBackInOrder counts on it: 2
    // from here and 3 archivings make its 5.
    s.store.dispatch(ImportData{std::move(entries), std::move(projects)});
    s.store.dispatch(AddCustomTag{"отладка"});
    s.settle();
}

// The name doubles as the expected code of the history step, so it must match the action's code
// exactly. The action is a function of the state because some changes are built from a record that
// must be taken from the store they are sent to.
struct Case {
    const char* name;
    std::function<Action(const AppState&)> action;
};

// Each case runs on a newly seeded folder, so none depends on what another one did. Each is also
// run twice, once on the seeded state and once on the state loaded from the file, and must log the
// same details both times.
std::vector<Case> everyChange() {
    // Copies the first entry of whatever state it is given and sets fixed values, so the change is
    // the same for the seeded list and for the reloaded one, whose order may differ.
    const auto edited = [](const AppState& s) {
        auto e = std::make_shared<Entry>(*s.entries->front());
        e->title = "Изменённая";
        e->content = "<p>Новый текст</p>";
        e->updatedAt = "2026-05-01T10:00:00.000Z";
        return e;
    };
    const auto project = [](const AppState& s) {
        auto p = std::make_shared<Project>(*s.projects->front());
        p->title = "Переименованный";
        // Needs a project with at least one column: pop_back on an empty vector is undefined.
        p->columns.pop_back();
        return p;
    };
    return {
        {"ADD_CUSTOM_TAG", [](const AppState&) -> Action { return AddCustomTag{"новый"}; }},
        {"REMOVE_CUSTOM_TAG", [](const AppState&) -> Action { return RemoveCustomTag{"отладка"}; }},
        {"ADD_ENTRY",
         [](const AppState&) -> Action { return AddEntry{makeEntry("new", "Новая")}; }},
        {"UPDATE_ENTRY", [=](const AppState& s) -> Action { return UpdateEntry{edited(s)}; }},
        {"DELETE_ENTRY", [](const AppState&) -> Action { return DeleteEntry{"live"}; }},
        {"PERMANENTLY_DELETE_ENTRY",
         [](const AppState&) -> Action { return PermanentlyDeleteEntry{"trashed"}; }},
        {"ARCHIVE_ENTRY", [](const AppState&) -> Action { return ArchiveEntry{"pinned"}; }},
        {"RESTORE_ENTRY", [](const AppState&) -> Action { return RestoreEntry{"archived"}; }},
        {"PIN_ENTRY", [](const AppState&) -> Action { return PinEntry{"live"}; }},
        {"UNPIN_ENTRY", [](const AppState&) -> Action { return UnpinEntry{"pinned"}; }},
        {"MOVE_ENTRY",
         [](const AppState&) -> Action {
             return MoveEntry{"card", "p-live", "c2", std::vector<std::string>{"card"}};
         }},
        {"EMPTY_TRASH", [](const AppState&) -> Action { return EmptyTrash{}; }},
        {"ADD_PROJECT",
         [](const AppState&) -> Action { return AddProject{makeProject("p-new", "Новый")}; }},
        {"UPDATE_PROJECT", [=](const AppState& s) -> Action { return UpdateProject{project(s)}; }},
        {"DELETE_PROJECT", [](const AppState&) -> Action { return DeleteProject{"p-live"}; }},
        {"PERMANENTLY_DELETE_PROJECT",
         [](const AppState&) -> Action { return PermanentlyDeleteProject{"p-live"}; }},
        {"ARCHIVE_PROJECT", [](const AppState&) -> Action { return ArchiveProject{"p-live"}; }},
        {"RESTORE_PROJECT", [](const AppState&) -> Action { return RestoreProject{"p-archived"}; }},
        {"IMPORT_DATA",
         [](const AppState&) -> Action {
             return ImportData{{makeEntry("imp1", "Импорт 1"), makeEntry("imp2", "Импорт 2")},
                               {makeProject("p-imp", "Импортный")}};
         }},
    };
}

// Each change goes through two runs on one folder. The first makes it and undoes it, and the file
// must hold the state before; the second starts from that file, makes, undoes and redoes the
// change, and the file must hold the state after.
TEST(HistoryTest, EveryChangeIsUndoneAndRedoneInTheStateAndInTheDataFile) {
    for (const Case& change : everyChange()) {
        SCOPED_TRACE(change.name);
        TempFolder folder;
        AppState before;
        AppState after;
        std::string details;
        {
            Session s(folder.path());
            seed(s);
            // Copying an AppState copies pointers to its lists. The copy stays a valid picture of
            // this moment only as long as the store replaces its lists and does not alter them in
            // place.
            before = s.store.state();
            s.store.dispatch(change.action(before));
            after = s.store.state();
            ASSERT_TRUE(s.store.canUndo());
            EXPECT_EQ(s.store.history().nextUndo()->code, change.name);
            // The newest log record stands at the front. Its details are kept because the records
            // of the undo, and of the redo in the second run, must repeat them after their own
            // prefix.
            details = after.crashLog->front()->details;
            // Settling here lets the change reach the data file first, so the undo has to be
            // carried into the file as a change of its own and cannot merely cancel one still
            // waiting.
            s.settle();

            s.store.undo();
            expectSameState(before, s.store.state());
            EXPECT_EQ(s.store.state().crashLog->front()->action, "UNDO");
            EXPECT_EQ(s.store.state().crashLog->front()->details, "Отменено: " + details);
            // Checked by itself, since expectSameState does not look at the active project.
            EXPECT_EQ(s.store.state().activeProjectId, before.activeProjectId);
            EXPECT_TRUE(s.store.canRedo());
            s.settle();
        }
        expectStored(folder.path(), before);
        {
            // A new run starts without history: the change is made again on what the file
            // gave back, then undone and redone.
            Session s(folder.path());
            // The history lives in memory only: the first run left a step that could be redone,
            // and the new Session knows nothing of it.
            EXPECT_FALSE(s.store.canUndo());
            s.store.dispatch(change.action(s.store.state()));
            s.store.undo();
            s.store.redo();
            EXPECT_EQ(s.store.state().crashLog->front()->action, "REDO");
            EXPECT_EQ(s.store.state().crashLog->front()->details, "Повторено: " + details);
            s.settle();
            // Taken again from this run. The file is compared with what the redo left here, not
            // with the state of the first run, which was undone.
            after = s.store.state();
        }
        expectStored(folder.path(), after);
    }
}

TEST(HistoryTest, RowsDeletedForGoodComeBackWithTheirIdsTimesAndBytes) {
    TempFolder folder;
    Session s(folder.path());
    seed(s);
    // Reads one row straight from the data file as a single string, so two readings can be
    // compared byte for byte. A row that is gone reads as an empty string. The id goes into the
    // SQL unescaped, so it must hold no quote.
    const auto rowOf = [&](const std::string& id) {
        RawDb raw(folder.path() / "quillary.db");
        return raw.text("SELECT id || '|' || title || '|' || content || '|' || createdAt || '|' "
                        "|| updatedAt || '|' || pinned || deleted || archived FROM entries "
                        "WHERE id = '" +
                        id + "'");
    };
    // Content in odd forms: entities, a kept element, a picture, trailing white space.
    auto odd = std::make_shared<Entry>(*makeEntry("odd", "Странная", false, false, true));
    odd->content = "<p>&nbsp;a&lt;b <custom-x data-k=\"1\">x</custom-x></p>\n"
                   "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"\">  ";
    s.store.dispatch(AddEntry{odd});
    s.settle();
    const std::string trashed = rowOf("trashed");
    const std::string oddRow = rowOf("odd");
    // If the row had never been stored, both readings would be empty and the comparison after the
    // undo would pass without proving anything.
    ASSERT_FALSE(trashed.empty());

    // Settled before the rows are read, so they are really gone from the file and the undo has to
    // insert them again instead of keeping them.
    s.store.dispatch(EmptyTrash{});
    s.settle();
    EXPECT_EQ(rowOf("trashed"), "");
    EXPECT_EQ(rowOf("odd"), "");
    s.store.undo();
    s.settle();
    EXPECT_EQ(rowOf("trashed"), trashed);
    EXPECT_EQ(rowOf("odd"), oddRow);
    {
        // Emptying the trash removes trashed projects as well as entries, and the one undo must
        // bring back both.
        RawDb raw(folder.path() / "quillary.db");
        EXPECT_EQ(raw.text("SELECT count(*) FROM projects WHERE id = 'p-trash'"), "1");
    }

    // Deleting a project for good takes its entries along: the card's row vanishes with p-live and
    // must return with the same single undo.
    s.store.dispatch(PermanentlyDeleteProject{"p-live"});
    s.settle();
    EXPECT_EQ(rowOf("card"), "");
    s.store.undo();
    s.settle();
    EXPECT_NE(rowOf("card"), "");
    RawDb raw(folder.path() / "quillary.db");
    // The totals must agree too, which would reveal a row inserted twice under another id or one
    // left behind that the state no longer has.
    EXPECT_EQ(raw.text("SELECT count(*) FROM entries"),
              std::to_string(s.store.state().entries->size()));
}

TEST(HistoryTest, StepsGoBackInOrderAndANewChangeDropsWhatCouldBeRedone) {
    TempFolder folder;
    Session s(folder.path());
    seed(s);
    // Index 0 is the seeded state and index i the state after i archivings, so the vector ends
    // with four states.
    std::vector<AppState> states{s.store.state()};
    for (const char* id : {"live", "pinned", "card"}) {
        s.store.dispatch(ArchiveEntry{id});
        states.push_back(s.store.state());
    }
    s.store.dispatch(SetView{"archive"}); // not a change of the records
    s.store.dispatch(SetSearch{"x"});
    EXPECT_EQ(s.store.history().size(), 5u); // the seed's import, its tag and three archivings
    // Three undos from the last state lead through states 2, 1 and 0. A step that undid too much
    // or too little would fail at its own index.
    for (int i = 2; i >= 0; --i) {
        s.store.undo();
        expectSameState(states[static_cast<std::size_t>(i)], s.store.state());
    }
    EXPECT_EQ(s.store.state().view, "archive"); // views are not taken back
    s.store.redo();
    expectSameState(states[1], s.store.state());
    // Of the three undone archivings one has been redone, so those of pinned and card remain.
    EXPECT_EQ(s.store.history().redoSize(), 2u);
    // The new change starts from states[1]. The two steps still waiting were made on a state that
    // this change leaves behind, so they are dropped.
    s.store.dispatch(PinEntry{"live"});
    EXPECT_FALSE(s.store.canRedo());
    s.store.redo(); // nothing to redo: nothing happens, nothing is logged
    EXPECT_EQ(s.store.state().crashLog->front()->action, "PIN_ENTRY");
    s.settle();
    expectStored(folder.path(), s.store.state());
}

TEST(HistoryTest, AnOperationOfSeveralActionsIsOneStep) {
    TempFolder folder;
    Session s(folder.path());
    seed(s);
    const AppState before = s.store.state();
    const std::size_t steps = s.store.history().size();
    {
        // The block matters: the dispatches made while this object lives are gathered into one
        // step, and the history is examined only after it has gone out of scope.
        AppProvider::Operation operation(s.store, "REMOVE_COLUMN", "Удалён столбец: \"Задачи\"");
        for (const char* id : {"card", "card2"}) {
            // The entry is looked up in the current state each time, since the dispatch in the
            // previous round may have replaced the list. The result is dereferenced unchecked, so
            // both ids must be in the seed.
            auto e = std::make_shared<Entry>(
                **std::find_if(s.store.state().entries->begin(), s.store.state().entries->end(),
                               [&](const EntryPtr& x) { return x->id == id; }));
            e->columnId.reset();
            s.store.dispatch(UpdateEntry{e});
        }
        auto p = std::make_shared<Project>(*s.store.state().projects->front());
        p->columns.erase(p->columns.begin());
        s.store.dispatch(UpdateProject{p});
    }
    EXPECT_EQ(s.store.history().size(), steps + 1);
    EXPECT_EQ(s.store.history().nextUndo()->code, "REMOVE_COLUMN");
    // Read after the operation has ended, so that whatever its own dispatches logged is already
    // counted and the difference below is the undo's alone.
    const std::size_t logged = s.store.state().crashLog->size();
    s.store.undo();
    expectSameState(before, s.store.state());
    EXPECT_EQ(s.store.state().crashLog->size(), logged + 1); // one record for the whole
    EXPECT_EQ(s.store.state().crashLog->front()->details, "Отменено: Удалён столбец: \"Задачи\"");
    s.settle();
    expectStored(folder.path(), before);
}

TEST(HistoryTest, TheStartUpLoadIsNoStepAndNothingToUndoChangesNothing) {
    TempFolder folder;
    {
        Session s(folder.path());
        seed(s);
    }
    Session s(folder.path());
    EXPECT_FALSE(s.store.canUndo()); // the loaded lists and restored tags are no steps
    const AppState before = s.store.state();
    s.store.undo();
    // These compare the shared pointers, not the contents: an undo with nothing to take back must
    // leave the very same lists in place, not equal copies of them.
    EXPECT_EQ(s.store.state().crashLog, before.crashLog);
    EXPECT_EQ(s.store.state().entries, before.entries);
}

TEST(HistoryTest, HistoryKeepsAtMostItsStepsAndItsBytes) {
    // A bare store without a Session: only the limits of the history are tested here, so no folder
    // or data file is involved.
    AppProvider store;
    store.dispatch(SetLoading{false});
    store.dispatch(AddEntry{makeEntry("e", "Запись")});
    for (int i = 0; i < 250; ++i) {
        // Even rounds unpin and odd rounds pin. Both arms of the conditional need one type, so
        // turning one into an Action converts the other as well.
        store.dispatch(i % 2 ? PinEntry{"e"} : Action(UnpinEntry{"e"}));
    }
    EXPECT_EQ(store.history().size(), History::kMaxSteps);

    // Each change of a large text keeps the text it replaced.
    const std::string big(1 << 20, 'x');
    // The appended number makes each text differ from the one before; an update to an equal value
    // might not count as a change. Each text is a little over 1 MiB, so the byte limit is reached
    // well before the step limit.
    for (int i = 0; i < 100; ++i) {
        store.dispatch(
            UpdateEntry{withContent(store.state().entries->front(), big + std::to_string(i))});
    }
    EXPECT_LE(store.history().bytes(), History::kMaxBytes);
    // Of 100 large updates between 50 and 69 steps survive. The lower bound shows that the limit
    // does not drop more than it has to, the upper one that old steps do go.
    EXPECT_GE(store.history().size(), 50u);
    EXPECT_LT(store.history().size(), 70u);
    // The newest step is kept whatever it holds.
    store.dispatch(UpdateEntry{
        withContent(store.state().entries->front(), std::string(History::kMaxBytes + 1, 'y'))});
    // A step holds the text it replaced, so the oversized text weighs on the history only now that
    // it is replaced in turn. That one step exceeds kMaxBytes alone: the older ones are dropped
    // and it stays, leaving a size of 1.
    store.dispatch(UpdateEntry{withContent(store.state().entries->front(), "<p>y</p>")});
    EXPECT_EQ(store.history().size(), 1u);
    EXPECT_TRUE(store.canUndo());
}

// Random edits of a list, as the reducer makes them and worse: every delta must take the list
// after back to the list before, and the list before on to the list after, record for record.
TEST(HistoryTest, ADeltaTakesAnyEditBackAndForth) {
    // The fixed seed gives the same numbers on each run, so the trial named in a failure can be
    // reproduced.
    std::mt19937 random(7);
    int next = 0;
    // The counter runs on across trials, so no two records made here share an id.
    const auto fresh = [&] { return makeEntry("r" + std::to_string(next++), "Запись"); };
    for (int trial = 0; trial < 300; ++trial) {
        EntryList before;
        const int size = static_cast<int>(random() % 12);
        for (int i = 0; i < size; ++i) {
            before.push_back(fresh());
        }
        // Copies the pointers only: records that no edit touches are the same objects in both
        // lists.
        EntryList after = before;
        // The edits of a trial may meet on one record, for instance one inserted, then replaced,
        // then removed. The delta sees only the two end lists, not the path between them.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < edits; ++k) {
            const auto at = [&](std::size_t n) { return n ? random() % n : 0; };
            switch (random() % 5) {
            case 0: // a record replaced in place
                if (!after.empty()) {
                    auto& e = after[at(after.size())];
                    auto copy = std::make_shared<Entry>(*e);
                    copy->title += "!";
                    e = copy;
                }
                break;
            case 1: // a record gone
                if (!after.empty()) {
                    after.erase(after.begin() + static_cast<long>(at(after.size())));
                }
                break;
            case 2: // a new one anywhere
                after.insert(after.begin() + static_cast<long>(at(after.size() + 1)), fresh());
                break;
            case 3: // a record moved
                if (after.size() > 1) {
                    auto e = after[at(after.size())];
                    // Found by pointer, which is unique within the list. The new place is drawn
                    // from the shortened list plus one, so the end can be reached, and so can the
                    // old place, which makes the move change nothing.
                    after.erase(std::find(after.begin(), after.end(), e));
                    after.insert(after.begin() + static_cast<long>(at(after.size() + 1)), e);
                }
                break;
            default: // the same value under a new pointer counts as unchanged
                if (!after.empty()) {
                    auto& e = after[at(after.size())];
                    e = std::make_shared<Entry>(*e);
                }
            }
        }
        // Undo expects the list after the step and redo the list before it. Each gives back a
        // whole new list, or an empty result when the list it is handed does not fit.
        const auto delta = ListDelta<Entry>::between(before, after);
        const auto back = delta.undo(after);
        const auto forth = delta.redo(before);
        ASSERT_TRUE(back && forth) << "trial " << trial;
        expectSameList(before, *back);
        expectSameList(after, *forth);
        // A list the step did not leave is refused.
        if (!delta.inserted.empty()) {
            EntryList other = after;
            // The positions in inserted count in the list after the step. Putting a foreign record
            // at the first of them means undo would remove something the step did not put there,
            // so it must refuse.
            other[delta.inserted.front().first] = fresh();
            EXPECT_FALSE(delta.undo(other)) << "trial " << trial;
        }
    }
}

} // namespace
} // namespace quillary::state::test
