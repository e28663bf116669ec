#include "state/Synchroniser.h"

#include "Fixtures.h"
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

// One run of the program's state side on a real data folder: the service, the mirror, the
// store and the synchroniser, with answers delivered when the test pumps them.
class Session {
public:
    Session(const std::filesystem::path& folder, bool withDatabase = true)
        : m_service(storage::programMigrations(), std::ref(m_executor),
                    storage::test::optionsFor(folder))
        , m_mirror(folder, [this](const std::string& line) { diagnostics.push_back(line); })
        , store(env.env())
        , sync(store, withDatabase ? &m_service : nullptr, m_mirror, std::ref(m_executor),
               [this](const std::string& line) { diagnostics.push_back(line); }) {
        sync.setStatementObserver(
            [this](const std::string& query) { statements.push_back(query); });
        sync.start();
        pumpUntil([this] { return !store.state().isLoading; });
    }
    ~Session() { close(); }

    // Delivers answers until `ready` holds.
    template <typename Ready> void pumpUntil(Ready ready) {
        for (int i = 0; i < 20000 && !ready(); ++i) {
            if (m_executor.runAll() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        ASSERT_TRUE(ready());
    }

    // Everything sent so far has landed and been answered, and the mirror is on disk.
    void settle() {
        bool done = false;
        m_service.select(std::string(storage::kMainDatabase), "SELECT 1", storage::Json::array(),
                         [&done](storage::Result<storage::Rows>) { done = true; });
        pumpUntil([&] { return done; });
        m_executor.runAll();
        m_mirror.flush();
    }

    void close() {
        if (m_closed) {
            return;
        }
        m_closed = true;
        sync.flush();
        settle();
        m_mirror.flush();
        m_service.shutdown();
        m_executor.runAll();
    }

    std::size_t count(const char* query) const {
        return static_cast<std::size_t>(std::count(statements.begin(), statements.end(), query));
    }

    std::vector<std::string> statements;
    std::vector<std::string> diagnostics;

private:
    ManualExecutor m_executor;
    storage::DatabaseService m_service;
    Mirror m_mirror;

public:
    TestEnv env;
    AppProvider store;
    Synchroniser sync;

private:
    bool m_closed = false;
};

EntryPtr withChange(const EntryPtr& e, const std::function<void(Entry&)>& change) {
    auto copy = std::make_shared<Entry>(*e);
    change(*copy);
    return copy;
}

class SynchroniserTest : public ::testing::Test {
protected:
    std::filesystem::path dataFile() const { return folder.path() / "quillary.db"; }
    std::filesystem::path mirrorFile() const { return folder.path() / "quillary-state.json"; }
    TempFolder folder;
};

TEST_F(SynchroniserTest, FirstStartWritesOnlyTheMirror) {
    Session s(folder.path());
    EXPECT_TRUE(s.sync.databaseInUse());
    s.settle();
    EXPECT_TRUE(s.statements.empty());
    std::ifstream in(mirrorFile());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, R"({"entries":[],"projects":[],"crashLog":[],"customTags":[]})");
    EXPECT_TRUE(s.diagnostics.empty());
}

TEST_F(SynchroniserTest, EachChangeWritesWhatChangedAndNoMore) {
    Session s(folder.path());
    s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
    s.store.dispatch(AddProject{makeProject("p1", "Проект")});
    s.settle();
    EXPECT_EQ(s.count(sql::kInsertEntry), 2u);
    EXPECT_EQ(s.count(sql::kInsertProject), 1u);
    s.statements.clear();

    // Pinning: one update, updatedAt kept.
    s.store.dispatch(PinEntry{"e1"});
    s.settle();
    EXPECT_EQ(s.statements, (std::vector<std::string>{sql::kInsertLog, sql::kUpdateEntry}));
    RawDb raw(dataFile());
    EXPECT_EQ(raw.text("SELECT pinned || updatedAt FROM entries WHERE id = 'e1'"),
              "12026-01-02T10:00:00.000Z");
    s.statements.clear();

    // The same values again: no statement for the entry, but the mirror is written again.
    const auto mirrorBefore = std::filesystem::last_write_time(mirrorFile());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s.store.dispatch(UpdateEntry{withChange(s.store.state().entries->at(1), [](Entry&) {})});
    s.settle();
    EXPECT_EQ(s.statements, (std::vector<std::string>{sql::kInsertLog}));
    EXPECT_GT(std::filesystem::last_write_time(mirrorFile()), mirrorBefore);
    s.statements.clear();

    // Emptying the trash: one delete per removed record.
    s.store.dispatch(DeleteEntry{"e2"});
    s.store.dispatch(DeleteProject{"p1"});
    s.store.dispatch(EmptyTrash{});
    s.settle();
    EXPECT_EQ(s.count(sql::kDeleteEntry), 1u);
    EXPECT_EQ(s.count(sql::kDeleteProject), 1u);
    EXPECT_EQ(raw.text("SELECT count(*) FROM entries"), "1");
    EXPECT_EQ(raw.text("SELECT count(*) FROM projects"), "0");
}

TEST_F(SynchroniserTest, RecordsComeBackAfterARestart) {
    {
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
    const auto find = [&](const std::string& id) {
        return *std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e->id == id; });
    };
    EXPECT_EQ(find("on")->reminder, std::optional<bool>(true));
    EXPECT_EQ(find("off")->reminder, std::nullopt);
    EXPECT_EQ(find("off")->tags, (std::vector<std::string>{"работа", "api"}));
    EXPECT_EQ(find("off")->scheduledDate, "2026-12-24");
    EXPECT_EQ(s.store.state().projects->at(0)->columns.size(), 2u);
    // Custom tags come from the mirror, each with a fresh record at the head of the log.
    EXPECT_EQ(*s.store.state().customTags, (std::vector<std::string>{"api", "db"}));
    EXPECT_EQ(s.store.state().crashLog->at(0)->details, "Добавлен тег: \"db\"");
    EXPECT_EQ(s.store.state().crashLog->at(1)->details, "Добавлен тег: \"api\"");
    s.settle();
    EXPECT_EQ(s.count(sql::kInsertEntry) + s.count(sql::kUpdateEntry), 0u);
}

TEST_F(SynchroniserTest, TheLogLoadsAsItsNewest500) {
    { Session s(folder.path()); }
    {
        RawDb raw(dataFile());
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

TEST_F(SynchroniserTest, UnreadableRowsLeaveTheDatabaseForTheLogOnly) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    }
    RawDb(dataFile()).exec("UPDATE entries SET tags = 'not json'");
    Session s(folder.path());
    ASSERT_FALSE(s.diagnostics.empty());
    EXPECT_EQ(s.diagnostics[0].rfind("Failed to load data: ", 0), 0u) << s.diagnostics[0];
    EXPECT_TRUE(s.sync.databaseOpen());
    EXPECT_FALSE(s.sync.databaseInUse());
    ASSERT_EQ(s.store.state().entries->size(), 1u); // from the mirror
    s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
    s.settle();
    EXPECT_EQ(s.count(sql::kInsertEntry), 0u);
    EXPECT_EQ(s.count(sql::kInsertLog), 1u);
    EXPECT_EQ(RawDb(dataFile()).text("SELECT count(*) FROM entries"), "1");
}

TEST_F(SynchroniserTest, AnUnreadableMirrorIsKeptAsideAndCountsAsEmpty) {
    std::filesystem::create_directories(folder.path());
    std::ofstream(mirrorFile()) << "{\"entries\": [ broken";
    Session s(folder.path(), false);
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].rfind("Failed to read local state: ", 0), 0u) << s.diagnostics[0];
    EXPECT_TRUE(s.store.state().entries->empty());
    s.settle();
    int kept = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        if (file.path().filename().string().rfind("quillary-state.unreadable-", 0) == 0) {
            std::ifstream in(file.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(text, "{\"entries\": [ broken");
            ++kept;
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
        Session offline(folder.path(), false); // the database is not in use this time
        EXPECT_FALSE(offline.sync.databaseInUse());
        offline.store.dispatch(AddEntry{makeEntry("e3", "Без базы")});
        ASSERT_EQ(offline.store.state().entries->at(2)->id, "e1");
        offline.store.dispatch(UpdateEntry{withChange(offline.store.state().entries->at(2),
                                                      [](Entry& e) { e.title = "Исправлена"; })});
        offline.store.dispatch(PermanentlyDeleteEntry{"e2"}); // deletions are not carried
        offline.settle();
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "quillary-state.pending"));
    }
    Session s(folder.path());
    s.settle();
    RawDb raw(dataFile());
    EXPECT_EQ(raw.text("SELECT group_concat(id || ':' || title, ',') FROM (SELECT * FROM entries "
                       "ORDER BY id)"),
              "e1:Исправлена,e2:Вторая,e3:Без базы");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "quillary-state.pending"));
    EXPECT_EQ(s.store.state().entries->size(), 3u);
}

TEST_F(SynchroniserTest, AMirrorWithoutTheMarkNeverChangesTheDatabase) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
    }
    // A stale copy that disagrees with the database, without the mark.
    std::ofstream(mirrorFile()) << R"({"entries":[],"projects":[],"crashLog":[],"customTags":[]})";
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
        s.store.dispatch(AddEntry{makeEntry("e1", "Важная")});
        s.settle();
        s.settle(); // the mirror written again, with its mark
        EXPECT_FALSE(s.diagnostics.empty());
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "quillary-state.pending"));
    RawDb(dataFile()).exec("DROP TRIGGER fail");
    Session s(folder.path());
    s.settle();
    EXPECT_EQ(RawDb(dataFile()).text("SELECT title FROM entries"), "Важная");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "quillary-state.pending"));
}

TEST_F(SynchroniserTest, AnOldMarkIsNotCarriedInAfterTheDatabaseCaughtUp) {
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
        s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
    }
    {
        Session offline(folder.path(), false);
        offline.store.dispatch(AddEntry{makeEntry("e3", "Без базы")});
    }
    // Mirror writes fail from here on: the marked offline copy stays on disk.
    std::filesystem::create_directory(folder.path() / "quillary-state.json.tmp");
    {
        Session s(folder.path());
        s.settle();
        s.store.dispatch(PermanentlyDeleteEntry{"e2"});
        s.store.dispatch(PinEntry{"e1"});
        s.settle();
    }
    std::filesystem::remove(folder.path() / "quillary-state.json.tmp");
    Session s(folder.path());
    s.settle();
    RawDb raw(dataFile());
    EXPECT_EQ(raw.text("SELECT group_concat(id || pinned, ',') FROM (SELECT * FROM entries "
                       "ORDER BY id)"),
              "e11,e30");
}

TEST_F(SynchroniserTest, RecordsAMirrorCannotReadAreKeptInACopy) {
    { Session s(folder.path()); }
    std::ofstream(mirrorFile()) << R"({"entries":[{"id":"old","title":"Старая"}],)"
                                   R"("projects":[],"crashLog":[],"customTags":[]})";
    std::ofstream(folder.path() / "quillary-state.pending") << "";
    {
        Session s(folder.path());
        s.settle();
    }
    bool kept = false;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        std::ifstream in(file.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        kept = kept || text.find("Старая") != std::string::npos;
    }
    EXPECT_TRUE(kept);
}

TEST(ListSnapshotTest, FindsInsertsUpdatesAndDeletesWherevertheyAre) {
    ListSnapshot<Entry> snapshot;
    auto a = makeEntry("a", "A"), b = makeEntry("b", "B"), c = makeEntry("c", "C"),
         d = makeEntry("d", "D");
    snapshot.reset(std::make_shared<const EntryList>(EntryList{a, b, c, d}));

    const auto b2 = withChange(b, [](Entry& e) { e.title = "B2"; });
    const auto cSame = withChange(c, [](Entry&) {}); // new pointer, same content
    const auto e = makeEntry("e", "E");
    auto changes = snapshot.adopt(std::make_shared<const EntryList>(EntryList{e, a, b2, cSame}));
    ASSERT_EQ(changes.written.size(), 2u);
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
