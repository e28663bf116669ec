/*
 * Drives the state side on a real data folder and compares three things: the statements sent, the
 * rows a separate connection reads, and the local JSON copy on disk. A change is dispatched to the
 * store, the synchroniser hands it to the mirror, and the database statements wait until a copy
 * holding the change is written; settle() runs that chain to its end. Two sessions opened one
 * after the other on one folder stand for a restart, since the destructor of the first flushes and
 * shuts down the service. Between sessions the tests damage files, add failing triggers or block
 * the copy's path, then check which source wins at the next start.
 */
#include "state/Synchroniser.h"

#include "Fixtures.h"
#include "Session.h"
#include "state/Statements.h"
#include "storage/Migrations.h"
#include "storage/Support.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace quillary::state::test {
namespace {

using namespace actions;
using storage::test::ManualExecutor;
using storage::test::RawDb;
using storage::test::TempFolder;

// Copies the record before changing it, so the one held by the store stays as it was. The result
// is a new pointer even when the change does nothing, which lets a test offer equal content under
// a different address.
EntryPtr withChange(const EntryPtr& e, const std::function<void(Entry&)>& change) {
    auto copy = std::make_shared<Entry>(*e);
    change(*copy);
    return copy;
}

// Each test gets a fixture of its own, and so a folder of its own: files pass between the sessions
// of one test and not between tests.
class SynchroniserTest : public ::testing::Test {
protected:
    std::filesystem::path dataFile() const { return folder.path() / "quillary.db"; }
    std::filesystem::path mirrorFile() const { return folder.path() / "quillary-state.json"; }
    // Whether the local copy on disk says it holds what the database lacks (the mark, or the
    // newest line of its change log).
    static bool pendingIn(const std::filesystem::path& where) {
        // Reads through a second Mirror, so the answer comes from the files and not from what a
        // running session remembers. Its diagnostics are dropped.
        return Mirror(where, [](const std::string&) {}).read(true).pending;
    }
    // For the fixture's folder; a test that makes further folders calls pendingIn with the path
    // instead.
    bool pendingOnDisk() const { return pendingIn(folder.path()); }
    TempFolder folder;
};

TEST_F(SynchroniserTest, FirstStartWritesOnlyTheMirror) {
    Session s(folder.path());
    EXPECT_TRUE(s.sync.databaseInUse());
    // Flushes the mirror; without it the file read below might not be written yet.
    s.settle();
    EXPECT_TRUE(s.statements.empty());
    std::ifstream in(mirrorFile());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Compared as exact text, which also pins the order of the keys and the absence of spaces.
    EXPECT_EQ(text, R"({"entries":[],"projects":[],"crashLog":[],"customTags":[]})");
    EXPECT_TRUE(s.diagnostics.empty());
}

TEST_F(SynchroniserTest, EachChangeWritesWhatChangedAndNoMore) {
    Session s(folder.path());
    s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
    s.store.dispatch(AddProject{makeProject("p1", "Проект")});
    // Has to come before the counts: statements are held back until the copy with their changes is
    // on disk.
    s.settle();
    EXPECT_EQ(s.count(sql::kInsertEntry), 2u);
    EXPECT_EQ(s.count(sql::kInsertProject), 1u);
    // Cleared after each step, so every check below sees the statements of its own step alone.
    s.statements.clear();

    // Pinning: one update, updatedAt kept.
    s.store.dispatch(PinEntry{"e1"});
    s.settle();
    // The whole list is compared, order included: the event-log record goes first, then the one
    // update.
    EXPECT_EQ(s.statements, (std::vector<std::string>{sql::kInsertLog, sql::kUpdateEntry}));
    RawDb raw(dataFile());
    // Both columns in one string: pinned is 1, followed by updatedAt 2026-01-02T10:00:00.000Z,
    // hence the text that starts with 12026.
    EXPECT_EQ(raw.text("SELECT pinned || updatedAt FROM entries WHERE id = 'e1'"),
              "12026-01-02T10:00:00.000Z");
    s.statements.clear();

    // The same values again: no statement for the entry; the copy gets the event-log record
    // through its change log, and the whole copy is not written again.
    const auto mirrorBefore = std::filesystem::last_write_time(mirrorFile());
    // Taken after settle(), when nothing is left to write, so any growth seen later belongs to the
    // next change.
    const auto logBefore = s.mirror().changeLogBytes();
    // Lets the clock move on, so a rewrite of the copy would show as a later write time and not be
    // hidden by a coarse file clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The record is a new object with equal fields. The synchroniser therefore has to compare
    // content, not pointers, to leave out the update.
    s.store.dispatch(UpdateEntry{withChange(s.store.state().entries->at(1), [](Entry&) {})});
    s.settle();
    EXPECT_EQ(s.statements, (std::vector<std::string>{sql::kInsertLog}));
    EXPECT_EQ(std::filesystem::last_write_time(mirrorFile()), mirrorBefore);
    EXPECT_GT(s.mirror().changeLogBytes(), logBefore);
    s.statements.clear();

    // Emptying the trash: one delete per removed record.
    s.store.dispatch(DeleteEntry{"e2"});
    s.store.dispatch(DeleteProject{"p1"});
    // The two deletions before this put the records in the trash; the rows leave the tables when
    // it is emptied.
    s.store.dispatch(EmptyTrash{});
    s.settle();
    // Counted and not compared as a whole list, because log records and other statements of these
    // three actions are in it too.
    EXPECT_EQ(s.count(sql::kDeleteEntry), 1u);
    EXPECT_EQ(s.count(sql::kDeleteProject), 1u);
    EXPECT_EQ(raw.text("SELECT count(*) FROM entries"), "1");
    EXPECT_EQ(raw.text("SELECT count(*) FROM projects"), "0");
}

TEST_F(SynchroniserTest, RecordsComeBackAfterARestart) {
    {
        // The closing brace of this block ends the session: it flushes, settles and stops the
        // service, so the next one starts from finished files.
        Session s(folder.path());
        s.store.dispatch(AddEntry{
            withChange(makeEntry("on", "С напоминанием"), [](Entry& e) { e.reminder = true; })});
        s.store.dispatch(AddEntry{withChange(makeEntry("off", "Без напоминания"), [](Entry& e) {
            e.reminder = false;
            e.tags = {"работа", "api"};
            e.scheduledDate = "2026-12-24";
        })});
        s.store.dispatch(AddProject{makeProject("p1", "Проект")});
        s.store.dispatch(AddCustomTag{"api"});
        s.store.dispatch(AddCustomTag{"db"});
    }
    Session s(folder.path());
    const auto& entries = *s.store.state().entries;
    ASSERT_EQ(entries.size(), 2u);
    // Looks a record up by id, so the checks don't depend on the order in which rows are loaded.
    // The id must be in the list, as the result of find_if is dereferenced directly.
    const auto find = [&](const std::string& id) {
        return *std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e->id == id; });
    };
    EXPECT_EQ(find("on")->reminder, std::optional<bool>(true));
    // A reminder of false is not told apart from an unset one after loading; true comes back as
    // true.
    EXPECT_EQ(find("off")->reminder, std::nullopt);
    EXPECT_EQ(find("off")->tags, (std::vector<std::string>{"работа", "api"}));
    EXPECT_EQ(find("off")->scheduledDate, "2026-12-24");
    EXPECT_EQ(s.store.state().projects->at(0)->columns.size(), 2u);
    // Custom tags come from the mirror, each with a fresh record at the head of the log.
    EXPECT_EQ(*s.store.state().customTags, (std::vector<std::string>{"api", "db"}));
    // Newest first: "db" was added after "api", so its record is at 0 and that of "api" at 1.
    EXPECT_EQ(s.store.state().crashLog->at(0)->details, "Добавлен тег: \"db\"");
    EXPECT_EQ(s.store.state().crashLog->at(1)->details, "Добавлен тег: \"api\"");
    s.settle();
    // What was loaded is the baseline for later comparisons, so a restart alone writes no entry,
    // not even the one whose reminder came back unset.
    EXPECT_EQ(s.count(sql::kInsertEntry) + s.count(sql::kUpdateEntry), 0u);
}

TEST_F(SynchroniserTest, TheLogLoadsAsItsNewest500) {
    { Session s(folder.path()); }
    {
        // Closed at the end of this block, before the session opens the same file.
        RawDb raw(dataFile());
        // Makes r1 to r600, one second apart: r101 gets 00:01:41 and r600 gets 00:10:00. The
        // fields are zero-padded, so text order is time order. The newest 500 then run from r600
        // down to r101.
        raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                 "INSERT INTO crashlog (id, timestamp, action, details, level) "
                 "SELECT 'r' || i, printf('2026-01-01T00:%02d:%02d.000Z', i / 60, i % 60), "
                 "'PIN_ENTRY', 'd' || i, 'info' FROM n");
    }
    Session s(folder.path());
    const auto& log = *s.store.state().crashLog;
    ASSERT_EQ(log.size(), 500u);
    EXPECT_EQ(log.front()->id, "r600");
    EXPECT_EQ(log.back()->id, "r101");
}

TEST_F(SynchroniserTest, AFailedLoadLeavesTheDataFileUntouched) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    }
    // One row whose tags don't parse is enough to make the whole load fail; the file itself still
    // opens.
    RawDb(dataFile()).exec("UPDATE entries SET tags = 'not json'");
    const auto bytes = [this] {
        std::ifstream in(dataFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Taken after the damage and before the session, so any difference at the end was made by the
    // session.
    const std::string before = bytes();
    {
        Session s(folder.path());
        // An ASSERT, because the next line reads the first element.
        ASSERT_FALSE(s.diagnostics.empty());
        EXPECT_EQ(s.diagnostics[0].rfind("Failed to load data: ", 0), 0u) << s.diagnostics[0];
        // Open and in use are separate states: the file was opened, but after the failed load it
        // is neither the source of records nor a target for writes.
        EXPECT_TRUE(s.sync.databaseOpen());
        EXPECT_FALSE(s.sync.databaseInUse());
        ASSERT_EQ(s.store.state().entries->size(), 1u); // from the mirror
        s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
        // Tries the event log as well, since clearing it would otherwise send a statement of its
        // own.
        s.store.dispatch(ClearLog{});
        s.settle();
        // The file whose load failed is not written at all: not even the event log.
        EXPECT_TRUE(s.statements.empty());
    }
    EXPECT_EQ(bytes(), before);
}

TEST_F(SynchroniserTest, AnUnreadableMirrorIsKeptAsideAndCountsAsEmpty) {
    // No session has run on this folder yet, so the path is created here; the call does nothing if
    // it is already there.
    std::filesystem::create_directories(folder.path());
    std::ofstream(mirrorFile()) << "{\"entries\": [ broken";
    // Without the database the copy is the one source of records, so an unreadable copy has to
    // leave the journal empty.
    Session s(folder.path(), false);
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].rfind("Failed to read local state: ", 0), 0u) << s.diagnostics[0];
    EXPECT_TRUE(s.store.state().entries->empty());
    s.settle();
    // Counts the files set aside: there must be exactly one, and it must hold the broken text
    // unchanged.
    int kept = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        if (file.path().filename().string().rfind("quillary-state.unreadable-", 0) == 0) {
            std::ifstream in(file.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(text, "{\"entries\": [ broken");
            ++kept;
            // The window is told which file it is, and that the journal is empty for want of it.
            ASSERT_TRUE(s.sync.keptAside().has_value());
            EXPECT_EQ(s.sync.keptAside()->file, file.path().filename().string());
            EXPECT_TRUE(s.sync.keptAside()->journalEmpty);
        }
    }
    EXPECT_EQ(kept, 1);
}

TEST_F(SynchroniserTest, AFailedInsertIsMadeGoodByTheNextUpdate) {
    Session s(folder.path());
    s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    s.settle();
    // The row goes missing behind the program's back, as after an insert that failed.
    RawDb(dataFile()).exec("DELETE FROM entries");
    // The synchroniser still believes the row is there and sends an update. That matches no row,
    // and the empty result is what makes it send an insert with the full record.
    s.store.dispatch(UpdateEntry{
        withChange(s.store.state().entries->at(0), [](Entry& e) { e.title = "Правка"; })});
    s.settle();
    s.settle(); // the insert that follows the empty update
    EXPECT_EQ(RawDb(dataFile()).text("SELECT title FROM entries WHERE id = 'e1'"), "Правка");
}

TEST_F(SynchroniserTest, ChangesMadeWithoutTheDatabaseAreCarriedIntoIt) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
        s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
    }
    {
        // With false the synchroniser gets a null service, so the changes below can go to the copy
        // alone.
        Session offline(folder.path(), false); // the database is not in use this time
        EXPECT_FALSE(offline.sync.databaseInUse());
        offline.store.dispatch(AddEntry{makeEntry("e3", "Без базы")});
        // New entries go to the front: after e3 the list reads e3, e2, e1, which puts e1 at index
        // 2.
        ASSERT_EQ(offline.store.state().entries->at(2)->id, "e1");
        offline.store.dispatch(UpdateEntry{withChange(offline.store.state().entries->at(2),
                                                      [](Entry& e) { e.title = "Исправлена"; })});
        offline.store.dispatch(PermanentlyDeleteEntry{"e2"}); // carried too
        offline.settle();
        // No database has confirmed these changes, so the mark has to stay for the next start.
        EXPECT_TRUE(pendingOnDisk());
    }
    Session s(folder.path());
    s.settle();
    RawDb raw(dataFile());
    // All three kinds of change arrive: e1 has its new title, e2 is gone and e3 is added.
    EXPECT_EQ(raw.text("SELECT group_concat(id || ':' || title, ',') FROM (SELECT * FROM entries "
                       "ORDER BY id)"),
              "e1:Исправлена,e3:Без базы");
    EXPECT_FALSE(pendingOnDisk());
    EXPECT_EQ(s.store.state().entries->size(), 2u);
}

TEST_F(SynchroniserTest, AMirrorWithoutTheMarkNeverChangesTheDatabase) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    }
    // A stale copy that disagrees with the database, without the mark.
    std::ofstream(mirrorFile()) << R"({"entries":[],"projects":[],"crashLog":[],"customTags":[]})";
    // The first session ended with the database up to date, so no mark was left. Without one the
    // rows win, although the copy claims that there are no entries.
    Session s(folder.path());
    s.settle();
    EXPECT_EQ(RawDb(dataFile()).text("SELECT count(*) FROM entries"), "1");
    EXPECT_EQ(s.store.state().entries->size(), 1u);
}

TEST_F(SynchroniserTest, AWriteTheDatabaseRefusesIsKeptForTheNextStart) {
    {
        Session s(folder.path());
        // Stands for a full disk or an I/O error: the insert fails.
        RawDb(dataFile())
            .exec("CREATE TRIGGER fail BEFORE INSERT ON entries "
                  "BEGIN SELECT RAISE(ABORT, 'no room'); END");
        // The copy with this entry is written before the insert is tried, so the refusal loses
        // nothing.
        s.store.dispatch(AddEntry{makeEntry("e1", "Важная")});
        s.settle();
        s.settle(); // the mirror written again, with its mark
        EXPECT_FALSE(s.diagnostics.empty());
    }
    EXPECT_TRUE(pendingOnDisk());
    // Has to go before the next session starts, or the entry carried over from the copy would be
    // refused again.
    RawDb(dataFile()).exec("DROP TRIGGER fail");
    Session s(folder.path());
    s.settle();
    EXPECT_EQ(RawDb(dataFile()).text("SELECT title FROM entries"), "Важная");
    EXPECT_FALSE(pendingOnDisk());
}

TEST_F(SynchroniserTest, AnOldMarkIsNotCarriedInAfterTheDatabaseCaughtUp) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
        s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
    }
    {
        // Leaves a marked copy holding e1, e2 and e3, while the database has e1 and e2.
        Session offline(folder.path(), false);
        offline.store.dispatch(AddEntry{makeEntry("e3", "Без базы")});
    }
    // Mirror writes fail from here on: the marked offline copy stays on disk.
    std::filesystem::create_directories(folder.path() / "quillary-state.json.tmp" / "in-the-way");
    {
        // Carries e3 into the database, but the copy on disk can't be replaced and keeps its mark.
        // From here on the database is the newer of the two.
        Session s(folder.path());
        s.settle();
        s.store.dispatch(PermanentlyDeleteEntry{"e2"});
        s.store.dispatch(PinEntry{"e1"});
        s.settle();
    }
    // Makes the copy writable again, so the last session meets an ordinary folder with an outdated
    // marked copy in it.
    std::filesystem::remove_all(folder.path() / "quillary-state.json.tmp");
    Session s(folder.path());
    s.settle();
    RawDb raw(dataFile());
    // Taking the old copy at its word would bring back e2 and unpin e1. Expected are e1 with
    // pinned 1 and e3 with pinned 0, joined as e11 and e30.
    EXPECT_EQ(raw.text("SELECT group_concat(id || pinned, ',') FROM (SELECT * FROM entries "
                       "ORDER BY id)"),
              "e11,e30");
}

TEST_F(SynchroniserTest, RecordsAMirrorCannotReadAreKeptInACopy) {
    { Session s(folder.path()); }
    std::ofstream(mirrorFile()) << R"({"entries":[{"id":"old","title":"Старая"}],)"
                                   R"("projects":[],"crashLog":[],"customTags":[]})";
    // This file is the mark and needs no content. With it the copy is meant to be carried into the
    // database, so its one incomplete entry matters.
    std::ofstream(folder.path() / "quillary-state.pending") << "";
    {
        Session s(folder.path());
        s.settle();
    }
    bool kept = false;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        std::ifstream in(file.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // Looks in every file of the folder, whatever its name: what counts is that the title can
        // still be found somewhere.
        kept = kept || text.find("Старая") != std::string::npos;
    }
    EXPECT_TRUE(kept);
}

TEST_F(SynchroniserTest, AnEmptyOrMissingDatabaseTakesTheRecordsOfTheCopy) {
    for (const bool truncated : {false, true}) {
        SCOPED_TRACE(truncated ? "zero-length file" : "missing file");
        // A folder for each pass, so the second one doesn't find the files of the first.
        TempFolder here;
        const auto file = here.path() / "quillary.db";
        {
            Session s(here.path());
            s.store.dispatch(AddProject{makeProject("p1", "Проект")});
            for (int i = 0; i < 300; ++i) {
                s.store.dispatch(AddEntry{makeEntry("e" + std::to_string(i), "Запись")});
            }
        }
        // The -wal and -shm files go too, so that nothing of the old database is left beside the
        // new one.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file.string() + suffix);
        }
        if (truncated) {
            // SQLite opens a zero-length file as an empty database, so this case gets past the
            // opening and has to be noticed by the lack of records.
            std::ofstream(file).close();
        }
        Session s(here.path());
        s.settle();
        EXPECT_TRUE(s.sync.databaseInUse());
        EXPECT_EQ(s.store.state().entries->size(), 300u);
        EXPECT_EQ(s.store.state().projects->size(), 1u);
        ASSERT_FALSE(s.diagnostics.empty());
        // 300 entries and 1 project make the 301 records of the message.
        EXPECT_NE(s.diagnostics[0].find("301 records"), std::string::npos) << s.diagnostics[0];
        RawDb raw(file);
        EXPECT_EQ(raw.text("SELECT count(*) FROM entries"), "300");
        // The journal mode is stored in the database file, so a separate connection can tell that
        // the new file was set up for WAL.
        EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
        EXPECT_FALSE(pendingIn(here.path()));
    }
}

TEST_F(SynchroniserTest, TheMarkIsDownBeforeTheDatabaseIsWrittenAndUpAfterItConfirmed) {
    Session s(folder.path());
    // Finishes the writes of the start, so that what follows concerns e1 alone.
    s.settle();
    s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    // The copy with the change is on disk, marked, and the database has not been asked yet.
    s.mirror().flush();
    EXPECT_TRUE(pendingOnDisk());
    EXPECT_EQ(RawDb(dataFile()).text("SELECT count(*) FROM entries"), "0");
    s.settle();
    // The same two questions after the answers were delivered: the row is in, and the mark has
    // gone with the confirmation.
    EXPECT_EQ(RawDb(dataFile()).text("SELECT count(*) FROM entries"), "1");
    EXPECT_FALSE(pendingOnDisk());
}

TEST_F(SynchroniserTest, AnImportIsStoredWholeOrNotAtAllAndAFailureIsToldUntilItPasses) {
    { Session s(folder.path()); }
    // The imported rows cannot be stored, as on a full disk: the whole import goes back.
    RawDb(dataFile())
        .exec("CREATE TRIGGER full BEFORE INSERT ON entries WHEN NEW.id LIKE 'i%' "
              "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
    EntryList imported;
    // The ids i0 to i9 match the trigger's 'i%'. RAISE(ROLLBACK) undoes the whole transaction, so
    // the project and the log record of the import disappear with the entries.
    for (int i = 0; i < 10; ++i) {
        imported.push_back(makeEntry("i" + std::to_string(i), "Импорт"));
    }
    {
        Session s(folder.path());
        std::vector<std::string> told;
        // Keeps the causes alone; a call with no cause says that saving works again and is not
        // counted here.
        s.sync.setSaveStateHandler([&](const std::optional<std::string>& cause) {
            if (cause) {
                told.push_back(*cause);
            }
        });
        // The outer optional tells whether the callback ran at all, the inner one whether it
        // brought an error.
        std::optional<std::optional<std::string>> stored;
        s.store.dispatch(ImportData{imported, {makeProject("p1", "Проект")}});
        s.store.afterStored([&](const std::optional<std::string>& error) { stored = error; });
        s.store.dispatch(PinEntry{"i1"}); // fails again, in the same burst: told once
        s.settle();
        RawDb raw(dataFile());
        EXPECT_EQ(raw.text("SELECT count(*) FROM entries"), "0");
        EXPECT_EQ(raw.text("SELECT count(*) FROM projects"), "0");
        EXPECT_EQ(raw.text("SELECT count(*) FROM crashlog WHERE action = 'IMPORT'"), "0");
        // Two failing writes, one message: the handler is called when the state changes, not for
        // each refusal.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("database or disk is full"), std::string::npos) << told[0];
        // Saved all the same: the copy holding it is on disk, marked for the next start.
        ASSERT_TRUE(stored.has_value());
        EXPECT_FALSE(stored->has_value());
        EXPECT_TRUE(pendingOnDisk());
        EXPECT_EQ(s.sync.saveFailure(), told.back());
    }
    RawDb(dataFile()).exec("DROP TRIGGER full");
    // The marked copy is the source here: the rolled-back import is sent again from it, now
    // without the trigger.
    Session s(folder.path());
    s.settle();
    EXPECT_EQ(RawDb(dataFile()).text("SELECT count(*) FROM entries"), "10");
    EXPECT_EQ(RawDb(dataFile()).text("SELECT count(*) FROM projects"), "1");
    std::optional<std::optional<std::string>> stored;
    // Its id doesn't matter to a trigger any more; this checks that an ordinary change is reported
    // as stored once the database has caught up.
    s.store.dispatch(AddEntry{makeEntry("later", "Позже")});
    s.store.afterStored([&](const std::optional<std::string>& error) { stored = error; });
    s.settle();
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->has_value());
}

TEST_F(SynchroniserTest, AFailedDatabaseWriteIsTriedAgainAndTheFailureLastsUntilItPasses) {
    { Session s(folder.path()); }
    RawDb(dataFile())
        .exec("CREATE TRIGGER full BEFORE INSERT ON entries "
              "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
    Session s(folder.path());
    std::vector<std::function<void()>> due;
    // Collects the retries instead of timing them, so the test decides when each one runs; the
    // delay is ignored.
    s.sync.setScheduler(
        [&](std::chrono::milliseconds, std::function<void()> retry) { due.push_back(retry); });
    std::vector<std::optional<std::string>> told;
    s.sync.setSaveStateHandler(
        [&](const std::optional<std::string>& cause) { told.push_back(cause); });
    // Exactly one retry may be waiting, however many writes have failed. It is moved out and the
    // list cleared before it runs, because a run that fails again puts the next retry into the
    // same list.
    const auto retry = [&] {
        ASSERT_EQ(due.size(), 1u);
        const auto run = std::move(due.front());
        due.clear();
        run();
        s.settle();
    };
    s.store.dispatch(AddEntry{makeEntry("a", "Первая")});
    s.settle();
    // The first failure is told once, with its cause.
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(told[0].has_value());
    EXPECT_NE(told[0]->find("disk is full"), std::string::npos);
    // While it fails, a change is not said to be saved.
    std::optional<std::optional<std::string>> stored;
    // This time the failure is already known when the change is made, so afterStored brings an
    // error although the copy can still be written.
    s.store.dispatch(AddEntry{makeEntry("b", "Вторая")});
    s.store.afterStored([&](const std::optional<std::string>& error) { stored = error; });
    s.settle();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->has_value());
    retry(); // still full: nothing new to tell
    EXPECT_EQ(told.size(), 1u);
    RawDb(dataFile()).exec("DROP TRIGGER full");
    retry();
    // The second message has no cause: the failure is over. No retry is left waiting, and both
    // entries are in.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].has_value());
    EXPECT_TRUE(due.empty());
    EXPECT_EQ(RawDb(dataFile())
                  .text("SELECT group_concat(id) FROM (SELECT id FROM entries "
                        "ORDER BY id)"),
              "a,b");
    EXPECT_FALSE(pendingOnDisk());
}

TEST_F(SynchroniserTest, TheDatabaseNeverGetsAheadOfACopyThatCannotBeWritten) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("a", "Первая")});
    }
    // No copy can be written: something non-empty stands where its new file would go.
    std::filesystem::create_directories(folder.path() / "quillary-state.json.tmp" / "in-the-way");
    {
        Session s(folder.path());
        // Counts the calls that carry a cause.
        int told = 0;
        s.sync.setSaveStateHandler(
            [&](const std::optional<std::string>& cause) { told += cause ? 1 : 0; });
        s.store.dispatch(PermanentlyDeleteEntry{"a"});
        // Returns although the changes are not stored: settle() also accepts that the synchroniser
        // is waiting for a copy, which here can't arrive.
        s.settle();
        s.store.dispatch(AddEntry{makeEntry("b", "Вторая")});
        s.settle();
        // The changes wait for a copy that holds them; the user is told once.
        EXPECT_TRUE(s.sync.waitingForCopy());
        // The deletion of a and the new b are both held back, so the database still has the old
        // state, which agrees with the copy on disk.
        EXPECT_EQ(RawDb(dataFile()).text("SELECT group_concat(id) FROM entries"), "a");
        EXPECT_EQ(told, 1);
    } // at the exit they go to the database all the same
    std::filesystem::remove_all(folder.path() / "quillary-state.json.tmp");
    Session s(folder.path());
    s.settle();
    // The stale copy does not bring the deleted entry back.
    ASSERT_EQ(s.store.state().entries->size(), 1u);
    // Closing the session sent both changes. The copy still lists a, but the database decides.
    EXPECT_EQ(s.store.state().entries->at(0)->id, "b");
}

// A field nested far too deep costs its record and a stray byte one character; every other
// record is read, and the copy as it was is kept beside the new one.
TEST_F(SynchroniserTest, ACopyWithADeepFieldAndABadByteLosesOnlyThat) {
    { Session s(folder.path()); }
    // 100,000 arrays inside one another, far beyond the 512 levels named in the message below.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string good = toJson(*makeEntry("good", "Хорошая")).dump();
    std::string deepTags = toJson(*makeEntry("deep", "Глубокая")).dump();
    // The 9 characters replaced are "tags":[] with its quotes. This puts the deep value in a field
    // the record needs, so the record is lost.
    deepTags.replace(deepTags.find(R"("tags":[])"), 9, R"("tags":)" + deep);
    std::string badByte = toJson(*makeEntry("bad", "Байт")).dump();
    // The byte FF never occurs in UTF-8, so it must be replaced while the letters before it stay.
    badByte.replace(badByte.find("Байт"), std::string("Байт").size(), "Ба\xFF");
    // Inserted before the closing brace, as a field the record can do without: the value is left
    // out and the record survives.
    badByte.insert(badByte.size() - 1, R"(,"extra":)" + deep);
    const std::string copy = R"({"entries":[)" + deepTags + "," + good + "," + badByte +
                             R"(],"projects":[],"crashLog":[],"customTags":["x"]})";
    std::ofstream(mirrorFile(), std::ios::binary) << copy;
    std::ofstream(folder.path() / "quillary-state.pending") << "";
    std::filesystem::remove(dataFile()); // the records come from the copy alone

    Session s(folder.path());
    s.settle();
    ASSERT_FALSE(s.diagnostics.empty());
    // One record skipped, the one with deep tags; two values left out, those tags and the extra
    // field.
    EXPECT_NE(s.diagnostics[0].find("skipped 1 unreadable records, left out 2 values nested "
                                    "deeper than 512 levels"),
              std::string::npos)
        << s.diagnostics[0];
    const auto& entries = *s.store.state().entries;
    // Two of three are left, in the order of the copy: good, then bad with its title repaired.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->id, "good");
    EXPECT_EQ(entries[1]->title, "Ба\uFFFD");
    EXPECT_EQ(*s.store.state().customTags, (std::vector<std::string>{"x"}));
    // Carried into the new data file, repaired.
    EXPECT_EQ(RawDb(dataFile()).text("SELECT title FROM entries WHERE id = 'bad'"), "Ба\uFFFD");
    int kept = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        if (file.path().filename().string().rfind("quillary-state.unreadable-", 0) == 0 &&
            file.path().extension() == ".json") {
            std::ifstream in(file.path(), std::ios::binary);
            // Compared inside EXPECT_TRUE, so a mismatch doesn't print two texts of over 400,000
            // characters.
            EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), {}) == copy);
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
}

// Texts in the data file that are not UTF-8 are read with each bad part replaced. Loading
// writes nothing back; the repaired text reaches the file only with a change of its record.
TEST_F(SynchroniserTest, BadBytesInTheDataFileAreRepairedOnlyWhenTheRecordChanges) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Запись")});
        s.store.dispatch(AddProject{makeProject("p1", "Проект")});
    }
    {
        RawDb raw(dataFile());
        // "Зап" then a stray byte; "<p>" then a sequence cut short; a surrogate.
        raw.exec("UPDATE entries SET title = CAST(x'D097D0B0D0BF80' AS TEXT), "
                 "content = CAST(x'3C703EE282' AS TEXT) WHERE id = 'e1'");
        raw.exec("UPDATE projects SET title = CAST(x'EDA080' AS TEXT) WHERE id = 'p1'");
        // C0AF is an overlong form, two bytes that are each invalid, so every log record reads as
        // two replacement characters.
        raw.exec("UPDATE crashlog SET details = CAST(x'C0AF' AS TEXT)");
    }
    // Opens a connection for each question, so it sees the file as it is at that moment.
    const auto stored = [this](const char* what) { return RawDb(dataFile()).text(what); };
    // Asked as hex, because the text itself would not show which bytes are stored.
    const char* kTitleBytes = "SELECT hex(title) FROM entries WHERE id = 'e1'";
    const char* kContentBytes = "SELECT hex(content) FROM entries WHERE id = 'e1'";
    {
        Session s(folder.path());
        ASSERT_TRUE(s.sync.databaseInUse());
        const Entry& entry = *s.store.state().entries->at(0);
        EXPECT_EQ(entry.title, "Зап\uFFFD");
        // The sequence cut short becomes one replacement character, while the three bytes of the
        // surrogate below become three.
        EXPECT_EQ(entry.content.str(), "<p>\uFFFD");
        EXPECT_EQ(s.store.state().projects->at(0)->title, "\uFFFD\uFFFD\uFFFD");
        for (const auto& record : *s.store.state().crashLog) {
            EXPECT_EQ(record->details, "\uFFFD\uFFFD");
        }
        s.settle();
        // The repaired texts are the baseline, so their difference from the stored bytes doesn't
        // count as a change.
        EXPECT_EQ(s.count(sql::kUpdateEntry) + s.count(sql::kUpdateProject), 0u);
    }
    EXPECT_EQ(stored(kTitleBytes), "D097D0B0D0BF80");
    EXPECT_EQ(stored(kContentBytes), "3C703EE282");
    {
        Session s(folder.path());
        // The update writes the whole entry, so pinning also puts the repaired title and content
        // into the file.
        s.store.dispatch(PinEntry{"e1"});
        s.settle();
        EXPECT_EQ(s.count(sql::kUpdateEntry), 1u);
        EXPECT_EQ(s.count(sql::kUpdateProject), 0u);
    }
    EXPECT_EQ(stored("SELECT title || '|' || content || '|' || pinned FROM entries"),
              "Зап\uFFFD|<p>\uFFFD|1");
    // The project was not changed and keeps its original bytes, though it was loaded with the same
    // repair.
    EXPECT_EQ(stored("SELECT hex(title) FROM projects"), "EDA080");
}

TEST_F(SynchroniserTest, ACopyTooLargeToReadIsKeptAsideNotLoaded) {
    { Session s(folder.path()); }
    // One byte over the limit, the smallest size that must be refused.
    std::filesystem::resize_file(mirrorFile(), Mirror::kMaxCopyBytes + 1); // sparse: no real bytes
    std::ofstream(folder.path() / "quillary-state.pending") << "";
    // Removes the other source, so the copy would have to be read if its size allowed it.
    std::filesystem::remove(dataFile());
    Session s(folder.path());
    s.settle();
    ASSERT_FALSE(s.diagnostics.empty());
    EXPECT_NE(s.diagnostics[0].find("too large"), std::string::npos) << s.diagnostics[0];
    bool kept = false;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        // Recognised by name and exact size, without reading the content.
        kept =
            kept || (file.path().filename().string().rfind("quillary-state.unreadable-", 0) == 0 &&
                     std::filesystem::file_size(file.path()) == Mirror::kMaxCopyBytes + 1);
    }
    EXPECT_TRUE(kept);
}

TEST(ListSnapshotTest, FindsInsertsUpdatesAndDeletesWherevertheyAre) {
    ListSnapshot<Entry> snapshot;
    auto a = makeEntry("a", "A"), b = makeEntry("b", "B"), c = makeEntry("c", "C"),
         d = makeEntry("d", "D");
    // Sets the baseline without reporting anything.
    snapshot.reset(std::make_shared<const EntryList>(EntryList{a, b, c, d}));

    const auto b2 = withChange(b, [](Entry& e) { e.title = "B2"; });
    const auto cSame = withChange(c, [](Entry&) {}); // new pointer, same content
    const auto e = makeEntry("e", "E");
    // From a, b, c, d to e, a, b2, cSame: e is new, b2 differs in its title, cSame is equal
    // despite its new pointer, and d is missing. The list given also becomes the baseline for the
    // next call.
    auto changes = snapshot.adopt(std::make_shared<const EntryList>(EntryList{e, a, b2, cSame}));
    ASSERT_EQ(changes.written.size(), 2u);
    // Written records follow the order of the new list. The flag beside each is true for an insert
    // and false for an update.
    EXPECT_EQ(changes.written[0].first, e);
    EXPECT_TRUE(changes.written[0].second);
    EXPECT_EQ(changes.written[1].first, b2);
    EXPECT_FALSE(changes.written[1].second);
    ASSERT_EQ(changes.deleted.size(), 1u);
    EXPECT_EQ(changes.deleted[0]->id, "d");

    // Nothing changed: nothing to write.
    EXPECT_TRUE(
        snapshot.adopt(std::make_shared<const EntryList>(EntryList{e, a, b2, cSame})).empty());
    // Moved, not changed.
    EXPECT_TRUE(
        snapshot.adopt(std::make_shared<const EntryList>(EntryList{cSame, b2, a, e})).empty());
}

} // namespace
} // namespace quillary::state::test

namespace quillary::state::test {
namespace {

// The order cards were given in a column comes back after a restart, from the database and
// from the copy alike.
TEST_F(SynchroniserTest, TheOrderOfAColumnComesBackAfterARestart) {
    {
        Session s(folder.path());
        s.store.dispatch(AddProject{makeProject("p1", "Проект")});
        for (const char* id : {"a", "b", "c"}) {
            // Each card is put in column c1 of the project before it is added, so the move below
            // changes the order within the column and not the place.
            s.store.dispatch(AddEntry{withChange(makeEntry(id, id), [](Entry& e) {
                e.projectId = "p1";
                e.columnId = "c1";
            })});
        }
        s.store.dispatch(MoveEntry{"a", std::string("p1"), std::string("c1"),
                                   std::vector<std::string>{"b", "a", "c"}});
        s.settle();
    }
    // The first pass has the copy and the database, the second the database alone. Each pass
    // closes its session before the next begins.
    for (int start = 0; start < 2; ++start) {
        if (start == 1) { // the database alone
            std::filesystem::remove(mirrorFile());
            // The change log goes with the copy, since it could hold the order as well.
            std::filesystem::remove(folder.path() / "quillary-state.changes");
        }
        Session s(folder.path());
        ASSERT_EQ(s.store.state().projects->size(), 1u) << start;
        const auto& columns = s.store.state().projects->at(0)->columns;
        // The order is kept as the ids joined by spaces; a column that was never arranged has
        // none.
        EXPECT_EQ(columns[0].order, std::optional<std::string>("b a c")) << start;
        EXPECT_EQ(columns[1].order, std::nullopt) << start;
        s.settle();
    }
}

} // namespace
} // namespace quillary::state::test
