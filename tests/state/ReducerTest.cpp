/*
 * Tests the reducer as a plain function, then the store that runs it. The reducer tests pass
 * actions through appReducer with a recording environment and compare the result with the input:
 * changed fields by value, untouched lists and records by pointer, which shows they were shared
 * and not copied. Log records and what was sent to the database are checked along with them. The
 * store tests dispatch through AppProvider and look at what a throwing reducer leaves behind, the
 * order in which a listener hears of changes, and the log after several actions.
 */
#include "Fixtures.h"
#include "state/Store.h"

#include <gtest/gtest.h>

namespace quillary::state::test {
namespace {

using namespace actions;

// e1 free, e2 pinned, e3 archived on p1, e4 trashed, e5 trashed and pinned; p1 active, p2 trashed.
AppState journal() {
    // Builds new records on each call, so a test that compares pointers has to keep one result and
    // derive the later state from it.
    AppState s;
    s.entries = std::make_shared<const EntryList>(
        EntryList{makeEntry("e1", "Первая"), makeEntry("e2", "Закреплённая", true),
                  makeEntry("e3", "Архивная", false, true, false, "p1"),
                  makeEntry("e4", "Удалённая", false, false, true),
                  makeEntry("e5", "Удалённая закреплённая", true, false, true)});
    s.projects = std::make_shared<const ProjectList>(
        ProjectList{makeProject("p1", "Проект"), makeProject("p2", "Старый", false, true)});
    s.customTags = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"db"});
    s.activeProjectId = "p1";
    s.isLoading = false;
    return s;
}

// Gives null when the id is absent, which the deletion checks rely on. Reading a field straight
// off the result needs the entry to be there.
EntryPtr entryIn(const AppState& s, const std::string& id) {
    for (const auto& e : *s.entries) {
        if (e->id == id) {
            return e;
        }
    }
    return nullptr;
}

ProjectPtr projectIn(const AppState& s, const std::string& id) {
    for (const auto& p : *s.projects) {
        if (p->id == id) {
            return p;
        }
    }
    return nullptr;
}

// One row of the table: an action, the single log record expected of it, and a check. The check
// gets both states so that it can also assert what stayed the same.
struct LoggedCase {
    const char* name;
    Action action;
    const char* code;
    std::string details;
    const char* level;
    std::function<void(const AppState& before, const AppState& after)> check;
};

// The rows include refusals: trashing or deleting a pinned entry hands back the same list, yet
// still logs one record, at level warn. Removing an absent tag is logged too, as an ordinary info
// record.
TEST(ReducerTest, EveryLoggingActionChangesItsRecordsAndLogsOnce) {
    // The edit is made on a copy because the lists share their records. The copy comes from
    // another journal() call than the one reduced, so the update has to find its target by id.
    Entry edited = *entryIn(journal(), "e1");
    edited.title = "Правка";
    Project renamed = *projectIn(journal(), "p1");
    renamed.title = "Новое имя";

    const std::vector<LoggedCase> cases = {
        {"add tag", AddCustomTag{"api"}, "ADD_TAG", "Добавлен тег: \"api\"", "info",
         [](auto&, auto& a) {
             EXPECT_EQ(*a.customTags, (std::vector<std::string>{"db", "api"}));
         }},
        {"remove absent tag", RemoveCustomTag{"нет"}, "REMOVE_TAG", "Удалён тег: \"нет\"", "info",
         [](auto& b, auto& a) { EXPECT_EQ(*a.customTags, *b.customTags); }},
        {"add entry", AddEntry{makeEntry("n1", "Новая")}, "ADD_ENTRY", "Создана запись: \"Новая\"",
         "info", [](auto&, auto& a) { EXPECT_EQ(a.entries->front()->id, "n1"); }},
        {"update entry", UpdateEntry{std::make_shared<const Entry>(edited)}, "UPDATE_ENTRY",
         "Обновлена запись: \"Правка\"", "info",
         [](auto&, auto& a) { EXPECT_EQ(entryIn(a, "e1")->title, "Правка"); }},
        {"trash archived", DeleteEntry{"e3"}, "DELETE_ENTRY", "В корзину: \"Архивная\"", "info",
         [](auto&, auto& a) {
             // Trashing also takes the entry out of the archive, so e3 ends up deleted and no
             // longer archived.
             EXPECT_TRUE(entryIn(a, "e3")->deleted);
             EXPECT_FALSE(entryIn(a, "e3")->archived);
         }},
        {"trash pinned", DeleteEntry{"e2"}, "DELETE_BLOCKED", "Попытка удалить закреплённую запись",
         "warn", [](auto& b, auto& a) { EXPECT_EQ(a.entries, b.entries); }},
        {"delete for good", PermanentlyDeleteEntry{"e4"}, "PERMANENTLY_DELETE",
         "Удалена навсегда: \"Удалённая\"", "info",
         [](auto&, auto& a) { EXPECT_EQ(entryIn(a, "e4"), nullptr); }},
        {"delete pinned for good", PermanentlyDeleteEntry{"e5"}, "PERM_DELETE_BLOCKED",
         "Попытка удалить закреплённую запись", "warn",
         [](auto& b, auto& a) { EXPECT_EQ(a.entries, b.entries); }},
        {"archive pinned", ArchiveEntry{"e2"}, "ARCHIVE_ENTRY", "В архив: \"Закреплённая\"", "info",
         [](auto&, auto& a) { EXPECT_TRUE(entryIn(a, "e2")->archived); }},
        {"restore", RestoreEntry{"e4"}, "RESTORE_ENTRY", "Восстановлена: \"Удалённая\"", "info",
         [](auto&, auto& a) { EXPECT_FALSE(entryIn(a, "e4")->deleted); }},
        {"pin", PinEntry{"e1"}, "PIN_ENTRY", "Закреплена запись", "info",
         [](auto& b, auto& a) {
             EXPECT_TRUE(entryIn(a, "e1")->pinned);
             // A pin doesn't count as an edit, so the time of the last change stays. A move does
             // change it.
             EXPECT_EQ(entryIn(a, "e1")->updatedAt, entryIn(b, "e1")->updatedAt);
         }},
        {"unpin", UnpinEntry{"e2"}, "UNPIN_ENTRY", "Откреплена запись", "info",
         [](auto&, auto& a) { EXPECT_FALSE(entryIn(a, "e2")->pinned); }},
        {"move without column", MoveEntry{"e3", std::string("p9"), std::nullopt, std::nullopt},
         "MOVE_ENTRY", "Перемещена запись", "info",
         [](auto& b, auto& a) {
             // The journal has no project p9, and the id is taken as given. With no column named,
             // the entry keeps the one it had.
             EXPECT_EQ(entryIn(a, "e3")->projectId, "p9");
             EXPECT_EQ(entryIn(a, "e3")->columnId, "c1");
             EXPECT_NE(entryIn(a, "e3")->updatedAt, entryIn(b, "e3")->updatedAt);
         }},
        {"empty trash", EmptyTrash{}, "EMPTY_TRASH", "Очищена корзина: 1 записей, 1 проектов",
         "info",
         [](auto&, auto& a) {
             // The trash holds e4, e5 and p2. The pinned e5 isn't removed, hence one entry and one
             // project in the record.
             EXPECT_EQ(entryIn(a, "e4"), nullptr);
             EXPECT_NE(entryIn(a, "e5"), nullptr); // pinned stays in the trash
             EXPECT_EQ(projectIn(a, "p2"), nullptr);
         }},
        {"add project", AddProject{makeProject("p3", "Третий")}, "ADD_PROJECT",
         "Создан проект: \"Третий\"", "info",
         [](auto&, auto& a) {
             EXPECT_EQ(a.projects->front()->id, "p3");
             EXPECT_EQ(a.activeProjectId, "p3");
         }},
        {"update project", UpdateProject{std::make_shared<const Project>(renamed)},
         "UPDATE_PROJECT", "Обновлён проект: \"Новое имя\"", "info",
         [](auto&, auto& a) { EXPECT_EQ(projectIn(a, "p1")->title, "Новое имя"); }},
        {"trash project", DeleteProject{"p1"}, "DELETE_PROJECT", "В корзину проект: \"Проект\"",
         "info",
         [](auto&, auto& a) {
             EXPECT_TRUE(projectIn(a, "p1")->deleted);
             EXPECT_TRUE(entryIn(a, "e3")->deleted);
             EXPECT_TRUE(entryIn(a, "e3")->archived); // left as it was: in the trash now
             EXPECT_EQ(a.activeProjectId, std::nullopt);
         }},
        {"delete project for good", PermanentlyDeleteProject{"p1"}, "PERM_DELETE_PROJECT",
         "Удалён навсегда: \"Проект\"", "info",
         [](auto&, auto& a) {
             // p1 was not in the trash, so deleting for good doesn't need that step first. Its
             // entry e3 goes with it.
             EXPECT_EQ(projectIn(a, "p1"), nullptr);
             EXPECT_EQ(entryIn(a, "e3"), nullptr);
         }},
        {"archive project", ArchiveProject{"p1"}, "ARCHIVE_PROJECT", "В архив: \"Проект\"", "info",
         [](auto& b, auto& a) {
             EXPECT_TRUE(projectIn(a, "p1")->archived);
             // Unlike trashing, archiving a project doesn't reach its entries: the very same list
             // comes back.
             EXPECT_EQ(a.entries, b.entries);
             EXPECT_EQ(a.activeProjectId, std::nullopt);
         }},
        {"restore project", RestoreProject{"p2"}, "RESTORE_PROJECT", "Восстановлен: \"Старый\"",
         "info", [](auto&, auto& a) { EXPECT_FALSE(projectIn(a, "p2")->deleted); }},
        {"import nothing", ImportData{}, "IMPORT", "Импортировано: 0 записей", "info",
         [](auto& b, auto& a) { EXPECT_EQ(a.entries->size(), b.entries->size()); }},
    };

    for (const auto& c : cases) {
        // A fresh environment per row keeps the rows independent, and lets the checks below expect
        // the first id and exactly one insert.
        TestEnv env;
        const AppState before = journal();
        const AppState after = appReducer(before, c.action, env.env());
        SCOPED_TRACE(c.name);
        ASSERT_EQ(after.crashLog->size(), 1u);
        const CrashLogEntry& record = *after.crashLog->front();
        EXPECT_EQ(record.action, c.code);
        EXPECT_EQ(record.details, c.details);
        EXPECT_EQ(record.level, c.level);
        EXPECT_EQ(record.id, "id1");
        ASSERT_EQ(env.inserted.size(), 1u); // sent to the database at once
        EXPECT_EQ(env.inserted[0].details, c.details);
        c.check(before, after);
        // The input state is never changed.
        EXPECT_EQ(before.crashLog->size(), 0u);
        // The two states share records, so a reducer that wrote into e1 in place would be caught
        // here by the update row.
        EXPECT_EQ(entryIn(before, "e1")->title, "Первая");
    }
}

// The lists are compared as shared pointers, so a list rebuilt with equal contents would fail as
// well.
TEST(ReducerTest, NothingChangesAndNothingIsLoggedForKnownTagsAndMissingRecords) {
    const std::vector<std::pair<const char*, Action>> cases = {
        {"known tag", AddCustomTag{"db"}},
        {"trash missing", DeleteEntry{"x"}},
        {"delete missing", PermanentlyDeleteEntry{"x"}},
        {"archive missing", ArchiveEntry{"x"}},
        {"pin missing", PinEntry{"x"}},
        {"move missing", MoveEntry{"x", std::nullopt, std::nullopt, std::nullopt}},
        {"trash missing project", DeleteProject{"x"}},
        {"delete missing project", PermanentlyDeleteProject{"x"}},
        {"archive missing project", ArchiveProject{"x"}},
    };
    for (const auto& [name, action] : cases) {
        TestEnv env;
        const AppState before = journal();
        const AppState after = appReducer(before, action, env.env());
        EXPECT_EQ(after.entries, before.entries) << name;
        EXPECT_EQ(after.projects, before.projects) << name;
        EXPECT_EQ(after.customTags, before.customTags) << name;
        EXPECT_TRUE(after.crashLog->empty()) << name;
        EXPECT_TRUE(env.inserted.empty()) << name;
    }
}

TEST(ReducerTest, UntouchedRecordsAreSharedAndSelectionActionsCopyNoList) {
    TestEnv env;
    const AppState before = journal();
    const AppState pinned = appReducer(before, PinEntry{"e1"}, env.env());
    // Index 0 is e1, the entry being pinned, so it is left out. The other four must be the same
    // objects.
    for (std::size_t i = 1; i < before.entries->size(); ++i) {
        EXPECT_EQ((*pinned.entries)[i], (*before.entries)[i]);
    }
    const AppState searched = appReducer(before, SetSearch{"  текст "}, env.env());
    EXPECT_EQ(searched.searchQuery, "  текст ");
    EXPECT_EQ(searched.entries, before.entries);
    EXPECT_EQ(searched.crashLog, before.crashLog);
    // A whole list handed over is taken as it is.
    const AppState handed = appReducer(before, SetEntries{{}, before.entries}, env.env());
    // The action carries a list by value, empty here, and a shared pointer. The pointer is used,
    // and nothing is copied.
    EXPECT_EQ(handed.entries, before.entries);
}

// Restoring brings back the project alone. An entry that went to the trash with it has to be
// restored by itself.
TEST(ReducerTest, TrashCascadeIsNotUndoneByRestoringTheProject) {
    TestEnv env;
    AppState s = appReducer(journal(), DeleteProject{"p1"}, env.env());
    s = appReducer(s, RestoreProject{"p1"}, env.env());
    EXPECT_FALSE(projectIn(s, "p1")->deleted);
    EXPECT_TRUE(entryIn(s, "e3")->deleted);
}

// With e1 trashed, the trash holds e1, e4, e5 and p2. Emptying it removes e1 and e4 but not the
// pinned e5: 2 entries and 1 project, with 5 - 2 = 3 entries left. The second pass removes nothing
// and still logs, with zeros.
TEST(ReducerTest, EmptyTrashCountsWhatItRemoves) {
    TestEnv env;
    AppState s = journal();
    s = appReducer(s, DeleteEntry{"e1"}, env.env());
    s = appReducer(s, EmptyTrash{}, env.env());
    EXPECT_EQ(s.crashLog->front()->details, "Очищена корзина: 2 записей, 1 проектов");
    EXPECT_EQ(s.entries->size(), 3u);
    s = appReducer(s, EmptyTrash{}, env.env());
    EXPECT_EQ(s.crashLog->front()->details, "Очищена корзина: 0 записей, 0 проектов");
}

// Removing an absent tag logs a record and leaves the tags alone, which makes it a simple way to
// fill the log. The 501 actions log t0 to t500; the limit of 500 drops the oldest, t0, so t500 is
// in front and t1 at the back.
TEST(ReducerTest, LogKeepsTheNewest500AndClearingLeavesNoRecord) {
    TestEnv env;
    AppState s = journal();
    for (int i = 0; i < 501; ++i) {
        s = appReducer(s, RemoveCustomTag{"t" + std::to_string(i)}, env.env());
    }
    ASSERT_EQ(s.crashLog->size(), 500u);
    EXPECT_EQ(s.crashLog->front()->details, "Удалён тег: \"t500\"");
    EXPECT_EQ(s.crashLog->back()->details, "Удалён тег: \"t1\"");
    EXPECT_EQ(env.inserted.size(), 501u); // the table keeps them all

    s = appReducer(s, ClearLog{}, env.env());
    EXPECT_TRUE(s.crashLog->empty());
    EXPECT_EQ(env.cleared, 1);

    TestEnv closed;
    s = appReducer(s, PinEntry{"e1"}, closed.env(false)); // no database: the log still grows
    EXPECT_EQ(s.crashLog->size(), 1u);
}

TEST(ReducerTest, ImportKeepsIdsUnique) {
    TestEnv env;
    const ImportData import{{makeEntry("new1", "Из файла"), makeEntry("e1", "Дубль журнала"),
                             makeEntry("new1", "Дубль файла"), makeEntry("new2", "Ещё")},
                            {makeProject("p1", "Дубль"), makeProject("p9", "Новый")}};
    const AppState s = appReducer(journal(), import, env.env());
    // Counts the entries handed over, 4, not the two that were added.
    EXPECT_EQ(s.crashLog->front()->details, "Импортировано: 4 записей");
    std::vector<std::string> ids;
    for (const auto& e : *s.entries) {
        ids.push_back(e->id);
    }
    // The accepted entries go in front in the order of the file, and the journal's own keep their
    // order behind them.
    EXPECT_EQ(ids, (std::vector<std::string>{"new1", "new2", "e1", "e2", "e3", "e4", "e5"}));
    EXPECT_EQ(entryIn(s, "e1")->title, "Первая");     // the journal's own record is kept
    EXPECT_EQ(entryIn(s, "new1")->title, "Из файла"); // the first of the file
    EXPECT_EQ(s.projects->size(), 3u);
    EXPECT_EQ(s.projects->front()->id, "p9");
}

// A newcomer isn't dropped as an imported duplicate is: it gets a new id, and the older record
// keeps its own.
TEST(ReducerTest, ANewRecordWithATakenIdKeepsBothUnderFreshIds) {
    TestEnv env;
    AppState s = appReducer(journal(), AddEntry{makeEntry("e1", "Вторая с тем же id")}, env.env());
    EXPECT_EQ(s.entries->size(), 6u);
    EXPECT_NE(s.entries->front()->id, "e1");
    EXPECT_EQ(entryIn(s, "e1")->title, "Первая");
    s = appReducer(s, AddProject{makeProject("p1", "Снова")}, env.env());
    EXPECT_NE(s.projects->front()->id, "p1");
    // The selection must follow the fresh id. With the id that was passed in, the older p1 would
    // be opened instead.
    EXPECT_EQ(s.activeProjectId, s.projects->front()->id);
}

TEST(StoreTest, AReducerThatThrowsChangesNothing) {
    TestEnv t;
    ReducerEnv env = t.env();
    bool fail = false;
    // The flag is captured by reference, so flipping it later reaches the clock the store already
    // holds.
    env.now = [&fail] {
        if (fail) {
            throw std::runtime_error("clock");
        }
        return std::string("2026-03-01T12:00:00.000Z");
    };
    AppProvider store(env);
    store.dispatch(SetEntries{*journal().entries});
    fail = true;
    EXPECT_THROW(store.dispatch(PinEntry{"e1"}), std::runtime_error);
    // The pointer is checked before the size: a state moved into the failed reducer call and never
    // put back would leave null here.
    ASSERT_TRUE(store.state().entries);
    EXPECT_EQ(store.state().entries->size(), 5u);
    fail = false;
    store.dispatch(PinEntry{"e1"}); // the store goes on
    EXPECT_TRUE(entryIn(store.state(), "e1")->pinned);
}

TEST(StoreTest, ActionsApplyInOrderAndListenersSeeEachChange) {
    TestEnv env;
    AppProvider store(env.env());
    std::vector<std::string> seen;
    // The listener dispatches from inside a notification. That change has to wait until the
    // current round is over, so the second pair starts at the view where the first one ended.
    store.subscribe([&](const AppState& previous, const AppState& current) {
        seen.push_back(previous.view + ">" + current.view);
        // Without this condition each notification would cause another, with no end.
        if (current.view == "calendar") {
            store.dispatch(SetView{"trash"}); // applied after this round of listeners
        }
    });
    store.dispatch(SetView{"calendar"});
    EXPECT_EQ(seen, (std::vector<std::string>{"entries>calendar", "calendar>trash"}));
    EXPECT_EQ(store.state().view, "trash");

    // The context is taken once and read after the dispatch, so its state has to follow the store
    // and not be a snapshot.
    const AppContext app = useApp(&store);
    app.dispatch(SetSort{"az"});
    EXPECT_EQ(app.state.sortMode, "az");
    try {
        useApp(nullptr);
        // FAIL returns from the test and throws nothing, so the catch below can't swallow it.
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "useApp must be used within AppProvider");
    }
}

TEST(StoreTest, OneUserOperationLeavesOneRecordPerActionLastFirst) {
    TestEnv env;
    AppProvider store(env.env());
    // Loading a list isn't logged: three dispatches leave two records.
    store.dispatch(SetEntries{*journal().entries});
    store.dispatch(PinEntry{"e1"});
    store.dispatch(ArchiveEntry{"e1"});
    ASSERT_EQ(store.state().crashLog->size(), 2u);
    EXPECT_EQ(store.state().crashLog->at(0)->action, "ARCHIVE_ENTRY");
    EXPECT_EQ(store.state().crashLog->at(1)->action, "PIN_ENTRY");
}

} // namespace
} // namespace quillary::state::test

namespace quillary::state::test {
namespace {

using namespace actions;

// A drop keeps the order the user gave: the target column takes it, and the card leaves the
// order of the column it came from. One record, the usual one, is logged.
TEST(ReducerTest, AMoveWithAnOrderOrdersTheTargetColumnAndLeavesTheOthers) {
    AppState s = journal();
    Project p = *projectIn(s, "p1");
    p.columns[0].order = "e3 e1";
    s.projects = std::make_shared<const ProjectList>(
        ProjectList{std::make_shared<const Project>(p), projectIn(journal(), "p2")});
    TestEnv env;
    const AppState after =
        appReducer(s,
                   MoveEntry{"e3", std::string("p1"), std::string("c2"),
                             std::vector<std::string>{"e2", "e3", "has space", "e1"}},
                   env.env());
    const ProjectPtr moved = projectIn(after, "p1");
    // An order is stored as ids joined by spaces, so an id containing a space could not be told
    // from two and is left out. The rest are written as given, even e1 and e2, which were not
    // moved here.
    EXPECT_EQ(moved->columns[1].order, std::optional<std::string>("e2 e3 e1"));
    // Only the moved card leaves the source column: "e3 e1" becomes "e1", although the target's
    // order names e1 too.
    EXPECT_EQ(moved->columns[0].order, std::optional<std::string>("e1"));
    EXPECT_EQ(entryIn(after, "e3")->columnId, std::optional<std::string>("c2"));
    ASSERT_EQ(after.crashLog->size(), 1u);
    EXPECT_EQ(after.crashLog->front()->details, "Перемещена запись");
    // Without an order the column keeps its own.
    const AppState plain =
        appReducer(s, MoveEntry{"e3", std::nullopt, std::string("c2"), std::nullopt}, env.env());
    // The same project object comes back, so the first column's order still reads "e3 e1".
    EXPECT_EQ(projectIn(plain, "p1"), projectIn(s, "p1"));
}

} // namespace
} // namespace quillary::state::test
