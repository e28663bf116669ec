// Atomic requests (executeAll), failures that carry SQLite's cause, busy databases, and files
// that must be made anew.

#include "Support.h"
#include "storage/Migrations.h"

#include <gtest/gtest.h>
#include <thread>

namespace quillary::storage::test {
namespace {

using namespace std::chrono_literals;

// The numbers are SQLite's result codes, in extended form where there is one: 1555 is the
// constraint code 19 plus 6 * 256, for a primary key.
const std::string kDuplicate =
    "error returned from database: (code: 1555) UNIQUE constraint failed: t.id";
const std::string kLocked = "error returned from database: (code: 5) database is locked";
const std::string kFull = "error returned from database: (code: 13) database or disk is full";

using Answer = std::future<Result<ExecuteResult>>;

// Sends an atomic request without waiting; one future per statement.
std::vector<Answer> sendAll(DatabaseService& service, const std::vector<Statement>& statements,
                            const std::string& db = kDb) {
    std::vector<Answer> answers;
    std::vector<Reply<ExecuteResult>> replies;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // Shared, because a lambda that held the std::promise itself could not be copied.
        auto promise = std::make_shared<std::promise<Result<ExecuteResult>>>();
        answers.push_back(promise->get_future());
        // A reply may be called once: a second set_value would throw.
        replies.push_back([promise](Result<ExecuteResult> r) { promise->set_value(std::move(r)); });
    }
    service.executeAll(db, statements, std::move(replies));
    return answers;
}

// Goes through execute, one request per call. As it doesn't wait, a test can queue several before
// it reads the first answer.
Answer send(DatabaseService& service, const std::string& query, Json values = Json::array()) {
    auto promise = std::make_shared<std::promise<Result<ExecuteResult>>>();
    auto answer = promise->get_future();
    service.execute(kDb, query, std::move(values),
                    [promise](Result<ExecuteResult> r) { promise->set_value(std::move(r)); });
    return answer;
}

// "" for success, the message otherwise.
std::vector<std::string> outcomes(std::vector<Answer>& answers) {
    std::vector<std::string> texts;
    for (auto& answer : answers) {
        // Waits for the answer and uses the future up, so a vector can pass through here once. A
        // reply destroyed without being called would surface as a broken_promise exception.
        const auto result = answer.get();
        texts.push_back(result ? "" : result.error());
    }
    return texts;
}

class TransactionTest : public ::testing::Test {
protected:
    // One connection, so that a per-connection setting made through the service (the page
    // limit that stands in for a full disk) holds for every later request.
    explicit TransactionTest(std::chrono::milliseconds busyTimeout = Connection::kBusyTimeout)
        : service(MigrationMap{}, nullptr, options(folder.path(), busyTimeout)) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(load(service, kDb));
        EXPECT_TRUE(execute(service, kDb, "CREATE TABLE t (id TEXT PRIMARY KEY, v)"));
    }

    // Static, since the constructor calls it while the members are still being built.
    static DatabaseService::Options options(const std::filesystem::path& folder,
                                            std::chrono::milliseconds busyTimeout) {
        auto options = optionsFor(folder);
        options.pool.maxConnections = 1;
        options.pool.busyTimeout = busyTimeout;
        return options;
    }

    // The ids in order without a separator: rows c, a and b give "abc". group_concat yields NULL
    // for an empty table, which coalesce turns into "", so "" means no rows and "?" a failed
    // query.
    std::string ids() {
        const auto rows = select(service, kDb,
                                 "SELECT coalesce(group_concat(id, ''), '') AS ids FROM "
                                 "(SELECT id FROM t ORDER BY id)");
        EXPECT_TRUE(rows) << rows.error();
        return rows ? rows.value().at(0)["ids"].get<std::string>() : "?";
    }

    // Declared before the service, so the folder exists when the service is built and is removed
    // after the service has ended.
    TempFolder folder;
    DatabaseService service;
};

TEST_F(TransactionTest, EveryStatementCommitsAndIsAnsweredInItsPlace) {
    auto answers = sendAll(service, {{"INSERT INTO t VALUES ($1, 1)", {"a"}},
                                     {"INSERT INTO t VALUES ($1, $2)", {"b", 2}},
                                     {"UPDATE t SET v = v + 10", {}},
                                     {"UPDATE t SET v = 0 WHERE id = 'none'", {}}});
    std::vector<ExecuteResult> results;
    for (auto& answer : answers) {
        auto result = answer.get();
        ASSERT_TRUE(result) << result.error();
        results.push_back(result.value());
    }
    EXPECT_EQ(results[0].rowsAffected, 1u);
    // The table has an implicit rowid beside its text key; b is the second row and gets 2.
    EXPECT_EQ(results[1].lastInsertId, 2);
    EXPECT_EQ(results[2].rowsAffected, 2u);
    EXPECT_EQ(results[3].rowsAffected, 0u);
    // 1 + 10 and 2 + 10: the third statement saw the rows of the two before it.
    EXPECT_EQ(select(service, kDb, "SELECT v FROM t ORDER BY id").value(),
              (Rows{{{"v", 11}}, {{"v", 12.0}}}));

    // Without replies the request still runs: nobody is told, nothing is skipped.
    service.executeAll(kDb, {{"INSERT INTO t VALUES ('c', 3)", {}}}, {});
    // This select is queued behind the insert on the same connection, so it also serves as the
    // wait for it.
    EXPECT_EQ(ids(), "abc");
}

TEST_F(TransactionTest, AStatementThatFailsAloneLeavesTheOthersToCommit) {
    ASSERT_TRUE(execute(service, kDb, "INSERT INTO t VALUES ('a', 0)"));
    // The second statement breaks the primary key and the third uses a named parameter, which is
    // refused. Neither ends the transaction, so b before them and c after them are stored.
    auto answers = sendAll(service, {{"INSERT INTO t VALUES ('b', 1)", {}},
                                     {"INSERT INTO t VALUES ('a', 1)", {}}, // already there
                                     {"INSERT INTO t VALUES (:named, 1)", {"x"}},
                                     {"INSERT INTO t VALUES ('c', 1)", {}}});
    const auto texts = outcomes(answers);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], kDuplicate);
    // rfind with position 0 can match at the start alone, which makes this a test of the prefix.
    EXPECT_EQ(texts[2].rfind("encountered unexpected or invalid data: ", 0), 0u) << texts[2];
    EXPECT_EQ(texts[3], "");
    EXPECT_EQ(ids(), "abc");
    // Read through another connection, which sees committed data only; 0 shows that the refused
    // insert didn't replace the row.
    EXPECT_EQ(RawDb(folder.path() / "test.db").text("SELECT v FROM t WHERE id = 'a'"), "0");
}

TEST_F(TransactionTest, AFailureThatEndsTheTransactionStoresNothingAndAnswersEveryStatement) {
    // RAISE(ROLLBACK) ends the whole transaction, where RAISE(ABORT) would undo just the one
    // statement.
    ASSERT_TRUE(execute(service, kDb,
                        "CREATE TRIGGER refuse BEFORE INSERT ON t WHEN NEW.id = 'bad' "
                        "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
    // The file may not grow past its present size: any insert that needs a new page finds the
    // disk full, while small rows still fit in the pages there are.
    ASSERT_TRUE(execute(service, kDb, "PRAGMA max_page_count = 1"));
    // SQLite does not lower the limit below the pages already in use, so asking for 1 freezes the
    // file at its present size. A blob of 200000 bytes exceeds even the largest page size, 65536,
    // and so needs several new pages.
    const std::string big = "INSERT INTO t VALUES ('big', zeroblob(200000))";
    struct Case {
        const char* name;
        std::string failing;
        std::string message; // what every statement is answered with ("" to check the prefix)
    };
    const std::vector<Case> cases = {
        {"full disk", big, kFull},
        {"rolled back by a trigger", "INSERT INTO t VALUES ('bad', 0)",
         "error returned from database: (code: 1811) refused"},
        {"a commit of its own", "COMMIT", ""},
        {"a rollback of its own", "ROLLBACK", ""},
    };
    // The failing statement stands third, with two already run and one still to come, so the
    // shared answer has to reach backwards as well as forwards.
    for (const auto& c : cases) {
        auto answers = sendAll(service, {{"INSERT INTO t VALUES ('a', 1)", {}},
                                         {"UPDATE t SET v = 2", {}},
                                         {c.failing, {}},
                                         {"INSERT INTO t VALUES ('c', 1)", {}}});
        const auto texts = outcomes(answers);
        for (const auto& text : texts) {
            // No fixed text is expected here, but all four answers must be failures and alike.
            if (c.message.empty()) {
                EXPECT_FALSE(text.empty()) << c.name;
                EXPECT_EQ(text, texts.front()) << c.name;
            } else {
                EXPECT_EQ(text, c.message) << c.name;
            }
        }
        // For the case that sends COMMIT, this also shows that the statement did not get the first
        // two stored.
        EXPECT_EQ(ids(), "") << c.name;
    }

    // A single request names the cause too, and the database goes on taking what fits.
    EXPECT_EQ(execute(service, kDb, big).error(), kFull);
    EXPECT_TRUE(execute(service, kDb, "INSERT INTO t VALUES ('s', 1)"));

    // Single requests queued together still fall back to running alone.
    service.select(kDb, kSlowSelect, Json::array(), nullptr);
    // The select keeps the worker busy while these three gather behind it. The big insert fails by
    // itself and x and y are stored, whereas the same three in one atomic request would all be
    // lost to the full disk.
    std::vector<Answer> singles;
    singles.push_back(send(service, "INSERT INTO t VALUES ('x', 1)"));
    singles.push_back(send(service, big));
    singles.push_back(send(service, "INSERT INTO t VALUES ('y', 1)"));
    EXPECT_EQ(outcomes(singles), (std::vector<std::string>{"", kFull, ""}));
    EXPECT_EQ(ids(), "sxy");
}

TEST_F(TransactionTest, RefusedRequestsAnswerEveryReply) {
    // A refusal before anything runs still owes one answer per statement, here two.
    auto notLoaded = sendAll(service, {{"INSERT INTO t VALUES ('a', 1)", {}}, {"SELECT 1", {}}},
                             "sqlite:other.db");
    EXPECT_EQ(outcomes(notLoaded),
              (std::vector<std::string>(2, "database sqlite:other.db not loaded")));

    // Built by hand because sendAll makes exactly one reply per statement, and this request needs
    // the counts to differ.
    std::vector<std::future<Result<ExecuteResult>>> answers;
    std::vector<Reply<ExecuteResult>> replies;
    for (int i = 0; i < 3; ++i) {
        auto promise = std::make_shared<std::promise<Result<ExecuteResult>>>();
        answers.push_back(promise->get_future());
        replies.push_back([promise](Result<ExecuteResult> r) { promise->set_value(std::move(r)); });
    }
    // Two statements, three replies: nothing runs.
    service.executeAll(kDb, {{"INSERT INTO t VALUES ('a', 1)", {}}, {"SELECT 1", {}}},
                       std::move(replies));
    for (const auto& text : outcomes(answers)) {
        EXPECT_EQ(text.rfind("encountered unexpected or invalid data: ", 0), 0u) << text;
    }
    EXPECT_EQ(ids(), "");

    ASSERT_TRUE(close(service, kDb));
    // A closed database gives another message than one that was never loaded.
    auto closed = sendAll(service, {{"INSERT INTO t VALUES ('a', 1)", {}}});
    EXPECT_EQ(outcomes(closed),
              std::vector<std::string>{"attempted to acquire a connection on a closed pool"});
}

TEST(TransactionOrderTest, AtomicRequestsTakeEffectInOrderWithSingleRequests) {
    TempFolder folder;
    ManualExecutor answers;
    // Passed by reference: the executor holds a mutex and can't be copied, and the test has to run
    // the tasks of this very object. It is declared before the service and so outlives it.
    DatabaseService service(MigrationMap{}, std::ref(answers), optionsFor(folder.path()));
    bool loaded = false;
    service.load(kDb, [&loaded](Result<std::string> r) { loaded = r.ok(); });
    // Answers run inside runAll on this thread, so loaded needs no lock. The loop gives up after
    // 5000 rounds of at least 1 ms, instead of hanging when no answer comes.
    for (int spins = 0; spins < 5000 && !loaded; ++spins) {
        answers.runAll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(loaded);

    service.execute(kDb, "CREATE TABLE log (trail TEXT)", Json::array(), nullptr);
    service.execute(kDb, "INSERT INTO log VALUES ('')", Json::array(), nullptr);
    // Behind a slow select, so that single requests gather into batches around the atomic ones.
    service.select(kDb, kSlowSelect, Json::array(), nullptr);
    // Appending depends on order: step 1 and then step 2 leaves "1,2,", the other way round
    // "2,1,". A swapped, lost or repeated request therefore shows in the text.
    const std::string append = "UPDATE log SET trail = trail || $1 || ','";
    std::vector<std::string> answered;
    // Makes a reply that notes its step when it is called; the name is captured by value, as the
    // reply runs long after the loop has moved on.
    const auto reply = [&answered](std::string name) {
        return [&answered, name](Result<ExecuteResult> r) {
            EXPECT_TRUE(r) << name << ": " << r.error();
            answered.push_back(name);
        };
    };
    int step = 0;
    // Five steps a round: 1, 2 and 3 go out singly, 4 and 5 as one atomic request, then 6 begins
    // the next round. Fifty rounds make 250 steps.
    for (int round = 0; round < 50; ++round) {
        for (int single = 0; single < 3; ++single) {
            const auto name = std::to_string(++step);
            service.execute(kDb, append, {name}, reply(name));
        }
        const auto first = std::to_string(++step);
        const auto second = std::to_string(++step);
        service.executeAll(kDb, {{append, {first}}, {append, {second}}},
                           {reply(first), reply(second)});
    }
    // The queued requests have to be finished and their answers handed to the executor by the time
    // this returns, because runAll is called just once afterwards.
    service.shutdown();
    answers.runAll();

    std::vector<std::string> expectedOrder;
    std::string expectedTrail;
    for (int i = 1; i <= step; ++i) {
        expectedOrder.push_back(std::to_string(i));
        expectedTrail += std::to_string(i) + ",";
    }
    // Two separate orders are checked: that of the answers here, and that of the writes in the
    // stored trail below.
    EXPECT_EQ(answered, expectedOrder);
    EXPECT_EQ(RawDb(folder.path() / "test.db").text("SELECT trail FROM log"), expectedTrail);
}

// A short busy timeout keeps the test quick; the rules are the same at any length.
class LockedDatabaseTest : public TransactionTest {
protected:
    LockedDatabaseTest()
        : TransactionTest(200ms) {}
};

TEST_F(LockedDatabaseTest, WritesRefusedByALockAreAnsweredWithTheFailure) {
    RawDb other(folder.path() / "test.db");
    // In write-ahead mode this lock keeps other writers out but lets readers go on, which the
    // select below relies on.
    other.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES ('other', 0)");

    EXPECT_EQ(execute(service, kDb, "INSERT INTO t VALUES ('a', 1)").error(), kLocked);
    // The lock concerns the whole request, so both statements get the same failure, including the
    // UPDATE that never had its turn.
    auto atomic =
        sendAll(service, {{"INSERT INTO t VALUES ('b', 1)", {}}, {"UPDATE t SET v = 3", {}}});
    EXPECT_EQ(outcomes(atomic), (std::vector<std::string>{kLocked, kLocked}));
    service.select(kDb, kSlowSelect, Json::array(), nullptr); // reads go on meanwhile
    std::vector<Answer> queued;
    queued.push_back(send(service, "INSERT INTO t VALUES ('c', 1)"));
    queued.push_back(send(service, "INSERT INTO t VALUES ('d', 1)"));
    EXPECT_EQ(outcomes(queued), (std::vector<std::string>{kLocked, kLocked}));

    other.exec("ROLLBACK");
    // The rollback takes 'other' away, and none of the refused writes may turn up late once the
    // lock is gone.
    EXPECT_EQ(ids(), "");
    EXPECT_TRUE(execute(service, kDb, "INSERT INTO t VALUES ('e', 1)"));
    EXPECT_EQ(ids(), "e");
}

TEST_F(TransactionTest, ALockReleasedWithinTheBusyTimeoutLetsTheWritesThrough) {
    RawDb other(folder.path() / "test.db");
    other.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES ('other', 0)");
    auto single = send(service, "INSERT INTO t VALUES ('a', 1)");
    auto atomic =
        sendAll(service, {{"INSERT INTO t VALUES ('b', 1)", {}}, {"UPDATE t SET v = 3", {}}});
    // Has to stay shorter than Connection::kBusyTimeout, which this fixture uses by default;
    // otherwise the writes would fail instead of waiting.
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(single.wait_for(0s), std::future_status::ready); // still waiting on the lock
    other.exec("COMMIT");
    std::vector<Answer> all;
    all.push_back(std::move(single));
    for (auto& answer : atomic) {
        all.push_back(std::move(answer));
    }
    EXPECT_EQ(outcomes(all), (std::vector<std::string>{"", "", ""}));
    // The other connection committed this time, so its row stands beside a and b.
    EXPECT_EQ(ids(), "abother");
}

TEST(ZeroLengthFileTest, IsMadeAnewInWalModeAndMigrated) {
    TempFolder folder;
    const auto file = folder.path() / "quillary.db";
    // Opening for writing creates the file with no content, which SQLite takes for an empty
    // database.
    std::fclose(std::fopen(file.c_str(), "w"));
    ASSERT_EQ(std::filesystem::file_size(file), 0u);
    {
        DatabaseService service(programMigrations(), nullptr, optionsFor(folder.path()));
        const auto loaded = load(service, std::string(kMainDatabase));
        ASSERT_TRUE(loaded) << loaded.error();
    }
    RawDb raw(file);
    // The mode is read from the file, so this new connection reports what the service set.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    // The count reaches 3 only when all three named tables exist.
    EXPECT_EQ(raw.text("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                       "('entries', 'projects', 'crashlog')"),
              "3");
}

} // namespace
} // namespace quillary::storage::test
