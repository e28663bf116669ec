/*
 * Drives the database service from outside, with real SQLite files in temporary folders. The free
 * functions load, execute, select and close hand the result straight back, while the service's own
 * methods answer through a callback and let a test queue requests without waiting. A string has to
 * be loaded before requests on it can succeed, and writes then land in the order they arrived,
 * which several tests rely on. Where the service's own answer is not proof enough, a test opens
 * the file with RawDb and reads what is really stored, often after shutdown, which returns once
 * the queue is written.
 */
#include "Support.h"
#include "storage/DataFolder.h"
#include "storage/Migrations.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace quillary::storage::test {
namespace {

class DatabaseServiceTest : public ::testing::Test {
protected:
    DatabaseServiceTest()
        : service(MigrationMap{}, nullptr, optionsFor(folder.path())) {}

    // A failed ASSERT here ends only this helper, not the test that called it; the test runs on
    // with the failure recorded.
    void loadWithTable(const std::string& createTable) {
        ASSERT_TRUE(load(service, kDb));
        ASSERT_TRUE(execute(service, kDb, createTable));
    }
    // A failed select is recorded as a failure and gives no rows, so a test that indexes the
    // result should check its size first.
    Rows rows(const std::string& query, Json values = Json::array()) {
        auto result = select(service, kDb, query, std::move(values));
        EXPECT_TRUE(result) << result.error();
        return result ? result.value() : Rows{};
    }

    // Must stay declared before service: the constructor reads the folder's path to build the
    // service, and members are destroyed in reverse, so the service stops before its folder goes.
    TempFolder folder;
    DatabaseService service;
};

TEST(DatabaseServiceStartTest, FirstLoadCreatesFolderAndWalFileAndMigrates) {
    TempFolder temp;
    const auto dataFolder = temp.path() / "config" / std::string(kApplicationId);
    DatabaseService service(programMigrations(), nullptr, optionsFor(dataFolder));
    EXPECT_FALSE(std::filesystem::exists(dataFolder)); // registration opens nothing

    const auto loaded = load(service, std::string(kMainDatabase));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded.value(), kMainDatabase);
    ASSERT_TRUE(std::filesystem::exists(dataFolder / "quillary.db"));

    // A separate connection, so these answers come from the file and not through the service. A
    // count below 3 would mean that a table the migrations should create is missing.
    RawDb raw(dataFolder / "quillary.db");
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.text("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                       "('entries', 'projects', 'crashlog')"),
              "3");
}

TEST(DatabaseServiceStartTest, DataFolderFailuresEndOnlyThatLoad) {
    TempFolder temp;
    // Made an ordinary file below, where a folder is needed: nothing can be created under it, so
    // the load fails on blocker / sub.
    const auto blocker = temp.path() / "file";
    RawDb(temp.path() / "ok.db"); // something real beside it
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    std::fclose(f);

    DatabaseService underFile(MigrationMap{}, nullptr, optionsFor(blocker / "sub"));
    EXPECT_EQ(load(underFile, kDb).error(), "Couldn't create app config dir");

    DatabaseService::Options none;
    // The service gets its folder through this callback, and an Error from it becomes the load's
    // answer word for word.
    none.dataFolder = []() -> Result<std::filesystem::path> {
        return Error{"No App config path was found!"};
    };
    DatabaseService noFolder(MigrationMap{}, nullptr, none);
    EXPECT_EQ(load(noFolder, kDb).error(), "No App config path was found!");

    // The byte 0xff occurs nowhere in valid UTF-8, so this path, though Linux allows it as a file
    // name, cannot be passed on as text.
    const auto notText = temp.path() / "bad\xff";
    DatabaseService badPath(MigrationMap{}, nullptr, optionsFor(notText));
    EXPECT_EQ(load(badPath, kDb).error(),
              "Problem creating fully qualified path to Database file!");

    // The same service goes on serving what it can.
    DatabaseService service(MigrationMap{}, nullptr, optionsFor(temp.path()));
    EXPECT_TRUE(load(service, "sqlite:ok.db"));
}

TEST(DatabaseServiceStartTest, RequestsSentOnOpeningAreAnsweredAfterTheLoad) {
    TempFolder temp;
    std::mutex mutex;
    std::vector<std::function<void()>> queued;
    // Only stores the answer. The callbacks run later on the test's own thread, inside
    // takeAnswers, so the lock guards the queue alone and order needs none.
    const Executor interfaceThread = [&](std::function<void()> answer) {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(answer));
    };
    DatabaseService service(MigrationMap{}, interfaceThread, optionsFor(temp.path()));
    std::vector<std::string> order;
    // Runs stored answers until order holds the expected number, giving up after 1000 rounds of 5
    // ms, about five seconds. The queue is swapped out under the lock and run after it is
    // released, so an answer that leads to another being queued does not meet a mutex that is
    // still held.
    const auto takeAnswers = [&](std::size_t expected) {
        for (int i = 0; i < 1000 && order.size() < expected; ++i) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard lock(mutex);
                now.swap(queued);
            }
            for (auto& answer : now) {
                answer();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    bool openedCalled = false;
    service.load(
        kDb, [&](Result<std::string> r) { order.push_back(r ? "loaded" : "load failed"); },
        [&](const std::string& db) {
            openedCalled = true;
            // Sent as soon as the string is open, without waiting for the caller to see the load's
            // answer; order must still show loaded before read.
            service.select(db, "SELECT 1", Json::array(),
                           [&](Result<Rows> r) { order.push_back(r ? "read" : "read failed"); });
        });
    takeAnswers(2);
    EXPECT_TRUE(openedCalled);
    EXPECT_EQ(order, (std::vector<std::string>{"loaded", "read"}));

    // A load that fails sends nothing.
    openedCalled = false;
    service.load(
        "nonsense", [&](Result<std::string> r) { order.push_back(r ? "loaded" : "load failed"); },
        [&](const std::string&) { openedCalled = true; });
    // The total counts from the start of the test: two answers are already in order, and the
    // failed load adds the third.
    takeAnswers(3);
    EXPECT_EQ(order.back(), "load failed");
    EXPECT_FALSE(openedCalled);
}

TEST(DatabaseServiceStartTest, ConfigFolderFollowsXdgAndHome) {
    // The environment belongs to the whole process, so both variables are put back at the end for
    // the tests that follow. A variable that was unset and one that was empty are both saved as an
    // empty string, and both are unset again.
    const std::string savedXdg =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-here", 1);
    EXPECT_EQ(applicationDataFolder().value(),
              std::filesystem::path("/tmp/xdg-here") / std::string(kApplicationId));
    // A relative XDG_CONFIG_HOME is passed over, and the folder falls back to .config under HOME.
    // With both variables unset there is nothing left to fall back to, which is the error checked
    // last.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(userConfigFolder().value(), std::filesystem::path("/home/someone/.config"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(userConfigFolder().error(), "No App config path was found!");
    savedXdg.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(DatabaseServiceTest, InvalidConnectionStringsAreRefusedWhole) {
    // The scheme must be sqlite in lower case, followed by its colon. The message repeats the
    // string as it was given, so for the empty one it ends right after the prefix.
    for (const std::string db : {"postgres:test.db", "SQLITE:test.db", "test.db", "", "sqlite"}) {
        EXPECT_EQ(load(service, db).error(), "invalid connection url: " + db) << db;
    }
}

TEST_F(DatabaseServiceTest, AbsoluteFileNameStandsForItself) {
    const auto elsewhere = folder.path() / "elsewhere.db";
    ASSERT_TRUE(load(service, "sqlite:" + elsewhere.string()));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
}

TEST_F(DatabaseServiceTest, RequestsBeforeLoadNameTheString) {
    EXPECT_EQ(execute(service, "sqlite:other.db", "SELECT 1").error(),
              "database sqlite:other.db not loaded");
    EXPECT_EQ(select(service, kDb, "SELECT 1").error(), "database sqlite:test.db not loaded");
    EXPECT_EQ(close(service, std::string("sqlite:x.db")).error(),
              "database sqlite:x.db not loaded");
    EXPECT_TRUE(close(service, std::nullopt).value()); // nothing loaded: still true
}

TEST_F(DatabaseServiceTest, ValuesAreBoundByTheirJsonKind) {
    // The declared types matter here. SQLite converts a bound value towards its column's type
    // where it can do so without loss, so one value can be stored in two forms, and the two
    // expectations together show what was really bound.
    loadWithTable("CREATE TABLE t (n INTEGER, s TEXT, r REAL, b BLOB)");
    struct Case {
        const char* name;
        Json value;
        Json asInteger; // what n holds
        Json asText;    // what s holds
    };
    // Numbers are bound as doubles: 1 arrives as 1.0, which the INTEGER column turns back into 1
    // and the TEXT column keeps as "1.0". Booleans, arrays and objects are bound as their JSON
    // text, with object keys in the order written, and the INTEGER column keeps such text because
    // it is no number. The big integer is 2^53 + 1, which a double cannot hold: it rounds to
    // 9007199254740992, and as text it keeps 15 digits.
    const std::vector<Case> cases = {
        {"whole number", 1, 1, "1.0"},
        {"fraction", 2.5, 2.5, "2.5"},
        {"zero", 0, 0, "0.0"},
        {"true", true, "true", "true"},
        {"false", false, "false", "false"},
        {"string", "abc", "abc", "abc"},
        {"null", nullptr, nullptr, nullptr},
        {"array", Json::array({1, "a", nullptr}), "[1,\"a\",null]", "[1,\"a\",null]"},
        {"object", Json{{"b", 1}, {"a", "ё"}}, "{\"b\":1,\"a\":\"ё\"}", "{\"b\":1,\"a\":\"ё\"}"},
        {"big integer", std::int64_t{9007199254740993}, std::int64_t{9007199254740992},
         "9.00719925474099e+15"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(execute(service, kDb, "DELETE FROM t"));
        // The braces make an array of one value, so the array case is bound whole as $1 instead of
        // being spread over three parameters. Using $1 twice puts the same value in both columns.
        ASSERT_TRUE(execute(service, kDb, "INSERT INTO t (n, s) VALUES ($1, $1)", {c.value}));
        const Rows result = rows("SELECT n, s FROM t");
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0]["n"], c.asInteger) << c.name;
        EXPECT_EQ(result[0]["s"], c.asText) << c.name;
    }
}

TEST_F(DatabaseServiceTest, ParametersTakeTheirNumberedValues) {
    loadWithTable("CREATE TABLE t (a, b, c)");
    struct Case {
        const char* query;
        Json values;
        Json expected; // the row that lands
    };
    // A number picks its value by position from 1, whether written $2 or ?2; a position past the
    // end gives NULL, and surplus values are ignored. Bare question marks have a count of their
    // own that numbered ones do not move: in (?, ?5, ?) the last takes value 2, q, where SQLite's
    // own numbering would make it 6. A question mark inside a string or a comment is not a
    // parameter, so in the ninth case the only bare one takes x.
    const std::vector<Case> cases = {
        {"INSERT INTO t VALUES ($1, $3, NULL)", {"x", "y"}, {"x", nullptr, nullptr}},
        {"INSERT INTO t VALUES ($1, $3, NULL)", {"a", "b", "c", "d", "e"}, {"a", "c", nullptr}},
        {"INSERT INTO t VALUES ($2, $1, $2)", {"first", "second"}, {"second", "first", "second"}},
        {"INSERT INTO t VALUES (?2, ?1, ?2)", {"first", "second"}, {"second", "first", "second"}},
        {"INSERT INTO t VALUES (?, ?, ?)", {"p", "q"}, {"p", "q", nullptr}},
        {"INSERT INTO t VALUES (?3, ?, 'z')", {"p", "q", "r"}, {"r", "p", "z"}},
        {"INSERT INTO t VALUES (?, ?5, ?)", {"p", "q", "r", "s", "t"}, {"p", "t", "q"}},
        {"INSERT INTO t VALUES (?, ?1, ?)", {"p", "q"}, {"p", "p", "q"}},
        {"INSERT INTO t VALUES ('?', ?2, /* ? */ ?)", {"x", "y"}, {"?", "y", "x"}},
        {"INSERT INTO t VALUES ($1, $1, $1)", Json::array(), {nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(execute(service, kDb, "DELETE FROM t"));
        const auto done = execute(service, kDb, c.query, c.values);
        ASSERT_TRUE(done) << c.query << ": " << done.error();
        const Rows result = rows("SELECT a, b, c FROM t");
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(Json::array({result[0]["a"], result[0]["b"], result[0]["c"]}), c.expected)
            << c.query << " with " << c.values.dump();
    }

    // Bare parameters count on across the statements of one text.
    ASSERT_TRUE(execute(service, kDb, "DELETE FROM t"));
    ASSERT_TRUE(execute(service, kDb,
                        "INSERT INTO t VALUES (?, 1, 1); INSERT INTO t VALUES (?, 2, 2)",
                        {"one", "two"}));
    // The second row shows the count going on: had it started again for the second statement, this
    // would be "one".
    EXPECT_EQ(rows("SELECT a FROM t ORDER BY b").at(1)["a"], "two");
}

TEST_F(DatabaseServiceTest, NamedParametersAreAProtocolError) {
    loadWithTable("CREATE TABLE t (a)");
    // After a $ digits make a number, as in $1, but a letter makes a name, and the values come as
    // an array in which names have no place.
    for (const std::string name : {":a", "@a", "$a"}) {
        const auto result = execute(service, kDb, "INSERT INTO t VALUES (" + name + ")", {1});
        ASSERT_FALSE(result);
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // message begins with this text.
        EXPECT_EQ(result.error().rfind("encountered unexpected or invalid data: ", 0), 0u)
            << result.error();
        EXPECT_NE(result.error().find(name), std::string::npos) << result.error();
    }
    EXPECT_TRUE(rows("SELECT * FROM t").empty());
}

TEST_F(DatabaseServiceTest, RowsDecodeByStorageClassInColumnOrder) {
    ASSERT_TRUE(load(service, kDb));
    // Covers the values that JSON cannot hold as they are. 9e999 overflows to infinity and reads
    // as null; the blob becomes a list of byte values, 00 ff 10 giving 0, 255, 16; in c3 28 the
    // first byte starts a sequence that the second does not continue, so it becomes U+FFFD and 28
    // stays as an opening bracket.
    const Rows result = rows("SELECT 3 AS z, 1.5 AS a, 'текст' AS m, NULL AS n, x'00ff10' AS b, "
                             "9e999 AS inf, CAST(x'c328' AS TEXT) AS bad, 7 AS z2");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(
        result[0].dump(),
        R"({"z":3,"a":1.5,"m":"текст","n":null,"b":[0,255,16],"inf":null,"bad":"�(","z2":7})");
    // A stored integer comes back as an integer, although numbers sent as parameters are bound as
    // doubles.
    EXPECT_TRUE(result[0]["z"].is_number_integer());

    // A repeated name keeps its first place and its last value.
    EXPECT_EQ(rows("SELECT 1 AS a, 2 AS b, 3 AS a")[0].dump(), R"({"a":3,"b":2})");
    // Every statement's rows, in order.
    EXPECT_EQ(rows("SELECT 1 AS x; SELECT 2 AS y").size(), 2u);
}

TEST_F(DatabaseServiceTest, ARowReaderSeesEachRowOnceAsASelectWould) {
    loadWithTable("CREATE TABLE t (i, r, s, b)");
    ASSERT_TRUE(execute(service, kDb,
                        "INSERT INTO t VALUES (7, 1.5, 'текст', x'01'), (NULL, 9e999, "
                        "CAST(x'c328' AS TEXT), 'x')"));
    std::vector<std::string> seen;
    // Queued behind a slow select and a write, where a batch would form.
    service.select(kDb, kSlowSelect, Json::array(), nullptr);
    // This row must turn up in the read that follows, which shows that a queued read sees the
    // writes sent before it.
    service.execute(kDb, "INSERT INTO t VALUES (8, 0, '', NULL)", Json::array(), nullptr);
    const auto count = await<std::size_t>([&](Reply<std::size_t> reply) {
        service.selectEach(
            kDb, "SELECT i, r, s, b AS last FROM t", Json::array(),
            [&seen](const RowView& row) {
                std::string line;
                for (int c = 0; c < row.columns(); ++c) {
                    line += std::string(row.name(c)) + "=";
                    switch (row.kind(c)) {
                    case RowView::Kind::Null:
                        line += "null";
                        break;
                    case RowView::Kind::Integer:
                        line += std::to_string(row.integer(c));
                        break;
                    case RowView::Kind::Real:
                        line += std::to_string(row.real(c));
                        break;
                    case RowView::Kind::Text:
                        line += std::string(row.text(c));
                        break;
                    case RowView::Kind::Blob:
                        line += "blob";
                        break;
                    }
                    line += " ";
                }
                seen.push_back(line);
            },
            reply);
    });
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(count.value(), 3u);
    // The columns have no declared type, so each value keeps the kind it was written with: 1.5 is
    // a real and prints as 1.500000, while the 0 in the last row is an integer and prints as 0.
    // Infinity arrives as Null, just as a select gives null for it, and the name of the last
    // column is its alias.
    EXPECT_EQ(seen, (std::vector<std::string>{"i=7 r=1.500000 s=текст last=blob ",
                                              "i=null r=null s=\uFFFD( last=x ",
                                              "i=8 r=0 s= last=null "}));
}

// A stored text that is not UTF-8 reads as the import reads a file: each bad part becomes
// U+FFFD, through a select and through a row reader alike. The stored bytes stay as they are.
TEST_F(DatabaseServiceTest, TextThatIsNotUtf8ReadsWithEachBadPartReplaced) {
    loadWithTable("CREATE TABLE t (n INTEGER, s TEXT)");
    const std::string r = "\uFFFD";
    // Each entry holds a name, the stored bytes in hex and the text expected back. A sequence that
    // starts well and is cut short counts as one bad part, so F0 9F 98 at the end gives one mark.
    // In E0 80 AF the 80 may not follow E0, so E0 is bad alone and the two bytes after it are bad
    // one by one, which makes three.
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"lone continuation byte", "41 80 42", "A" + r + "B"},
        {"overlong slash", "C0 AF", r + r},
        {"overlong three-byte form", "E0 80 AF", r + r + r},
        {"surrogate", "ED A0 80", r + r + r},
        {"past U+10FFFF", "F4 90 80 80", r + r + r + r},
        {"cut short by the end", "D0 94 F0 9F 98", "Д" + r},
        {"cut short by a letter", "E2 82 41", r + "A"},
        {"never a lead byte", "FF FE", r + r},
        {"valid", "D0 94 D0 BE D0 BC", "Дом"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string hex = std::get<1>(cases[i]);
        std::erase(hex, ' ');
        // Casting a blob literal to TEXT stores its bytes unchecked, which is how text that is not
        // UTF-8 gets into the table.
        ASSERT_TRUE(execute(service, kDb,
                            "INSERT INTO t VALUES (" + std::to_string(i) + ", CAST(x'" + hex +
                                "' AS TEXT))"));
    }
    const Rows selected = rows("SELECT s FROM t ORDER BY n");
    std::vector<std::string> read;
    const auto count = await<std::size_t>([&](Reply<std::size_t> reply) {
        service.selectEach(
            kDb, "SELECT s, typeof(s) AS type FROM t ORDER BY n", Json::array(),
            [&read](const RowView& row) {
                EXPECT_EQ(row.kind(0), RowView::Kind::Text);
                // Asked twice, the same text.
                EXPECT_EQ(row.text(0), std::string(row.text(0)));
                read.emplace_back(row.text(0));
            },
            reply);
    });
    ASSERT_TRUE(count) << count.error();
    ASSERT_EQ(selected.size(), cases.size());
    ASSERT_EQ(read.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [name, hex, text] = cases[i];
        EXPECT_EQ(selected[i]["s"], text) << name;
        EXPECT_EQ(read[i], text) << name;
    }
    RawDb raw(folder.path() / "test.db");
    // Row 0 is the first case, 41 80 42: the bad byte 80 is still in the file, though both reads
    // showed a replacement for it.
    EXPECT_EQ(raw.text("SELECT hex(s) FROM t WHERE n = 0"), "418042");
}

// A read in two halves divided at one value: every row once, in order, the halves on two
// connections at once where the pool allows, one after the other where it does not.
TEST(DatabaseServiceParts, HalvesReadSideBySideGiveEveryRowOnceInOrder) {
    for (const std::size_t connections : {std::size_t{10}, std::size_t{1}}) {
        TempFolder folder;
        DatabaseService::Options options = optionsFor(folder.path());
        options.pool.maxConnections = connections;
        DatabaseService service(MigrationMap{}, nullptr, options);
        ASSERT_TRUE(load(service, kDb));
        // Leaves rows 1 to 1000 without the multiples of 7, 858 in all. The gaps make a row that
        // is lost or read twice show up against the expected list, which is built by the same
        // rule.
        ASSERT_TRUE(execute(service, kDb,
                            "CREATE TABLE t (i INTEGER PRIMARY KEY, s TEXT);"
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                            "WHERE x < 1000) INSERT INTO t SELECT x, 'row' FROM c;"
                            "DELETE FROM t WHERE i % 7 = 0"));
        // Gives each part its own list and thread id to write to, so two halves running at once
        // share nothing and need no lock.
        const auto readInto = [](std::vector<std::int64_t>& seen, std::thread::id& on) {
            return [&seen, &on](const RowView& row) {
                seen.push_back(row.integer(0));
                on = std::this_thread::get_id();
            };
        };
        std::vector<std::int64_t> first, second;
        std::thread::id firstOn, secondOn;
        std::vector<ReadPart> parts;
        // Column i is the table's rowid, so both halves come in order of i. Each needs its own
        // ORDER BY, because the test joins the two lists without sorting them.
        parts.push_back({"SELECT i FROM t WHERE rowid <= $1 ORDER BY rowid", Json::array(),
                         readInto(first, firstOn)});
        parts.push_back({"SELECT i FROM t WHERE rowid > $1 ORDER BY rowid", Json::array(),
                         readInto(second, secondOn)});
        const auto count = await<std::size_t>([&](Reply<std::size_t> reply) {
            // The first query gives the dividing value, which both parts receive as $1. The
            // largest rowid is 1000, so it is 500: one half takes rows up to and including 500,
            // the other those above it, and no row falls into both or neither.
            service.selectEachParts(kDb, "SELECT max(rowid) / 2 FROM t", std::move(parts), reply);
        });
        ASSERT_TRUE(count) << count.error();
        std::vector<std::int64_t> all = first;
        all.insert(all.end(), second.begin(), second.end());
        std::vector<std::int64_t> expected;
        for (std::int64_t i = 1; i <= 1000; ++i) {
            if (i % 7 != 0) {
                expected.push_back(i);
            }
        }
        EXPECT_EQ(all, expected);
        EXPECT_EQ(count.value(), expected.size());
        EXPECT_FALSE(first.empty());
        EXPECT_FALSE(second.empty());
        // Two threads are expected exactly when the pool has more than one connection; with a
        // single one, both halves must have run on the same thread.
        EXPECT_EQ(firstOn != secondOn, connections > 1) << connections << " connections";
    }
}

TEST(DatabaseServiceParts, AFailedPieceFailsTheReadAndAnEmptyTableGivesNoRows) {
    TempFolder folder;
    DatabaseService service(MigrationMap{}, nullptr, optionsFor(folder.path()));
    ASSERT_TRUE(load(service, kDb));
    ASSERT_TRUE(execute(service, kDb, "CREATE TABLE t (i INTEGER PRIMARY KEY)"));
    const auto read = [&](std::string second) {
        std::vector<ReadPart> parts;
        parts.push_back(
            {"SELECT i FROM t WHERE rowid <= $1", Json::array(), [](const RowView&) {}});
        parts.push_back({std::move(second), Json::array(), [](const RowView&) {}});
        return await<std::size_t>([&](Reply<std::size_t> reply) {
            service.selectEachParts(kDb, "SELECT max(rowid) / 2 FROM t", std::move(parts), reply);
        });
    };
    // With no rows max(rowid) is NULL, and so is its half. Comparing a rowid with NULL is never
    // true, so both parts read nothing and the result is a count of 0, not an error.
    const auto empty = read("SELECT i FROM t WHERE rowid > $1");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty.value(), 0u);
    // The first part is sound and only the second names a missing table; one bad part is enough to
    // fail the whole read.
    EXPECT_FALSE(read("SELECT nothing FROM nowhere WHERE rowid > $1"));
}

TEST_F(DatabaseServiceTest, ExecuteCountsRowsAndKeepsEarlierStatementsOnFailure) {
    loadWithTable("CREATE TABLE t (id TEXT PRIMARY KEY, v)");
    auto inserted = execute(service, kDb,
                            "INSERT INTO t VALUES ('a', 1); INSERT INTO t VALUES ('b', 2); "
                            "SELECT * FROM t");
    ASSERT_TRUE(inserted);
    // The count adds up over the statements of one text, 1 + 1, and the closing SELECT adds
    // nothing. The last id is SQLite's rowid, which the table has besides its text key, so the
    // second insert gives 2.
    EXPECT_EQ(inserted.value().rowsAffected, 2u);
    EXPECT_EQ(inserted.value().lastInsertId, 2);

    const auto none = execute(service, kDb, "UPDATE t SET v = 9 WHERE id = 'missing'");
    ASSERT_TRUE(none);
    EXPECT_EQ(none.value().rowsAffected, 0u);
    EXPECT_EQ(execute(service, kDb, "UPDATE t SET v = v + 1").value().rowsAffected, 2u);

    const auto failed = execute(service, kDb,
                                "INSERT INTO t VALUES ('c', 3); INSERT INTO t VALUES ('a', 4); "
                                "INSERT INTO t VALUES ('d', 5)");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "error returned from database: (code: 1555) UNIQUE constraint failed: t.id");
    // Statements before the failing one stay and those after it never run: c was added, the second
    // a was refused, and d was not reached.
    EXPECT_EQ(
        rows("SELECT group_concat(id, '') AS ids FROM (SELECT id FROM t ORDER BY id)")[0]["ids"],
        "abc");

    EXPECT_EQ(execute(service, kDb, "SELEC 1").error(),
              "error returned from database: (code: 1) near \"SELEC\": syntax error");

    // SQLite would stop reading at a NUL and silently skip the rest.
    const auto cut = execute(service, kDb, std::string("DELETE FROM t;\0DELETE FROM t", 28));
    // The text above is 14 characters, the NUL and 13 more. Its length of 28 has to be given,
    // because a std::string made from the bare literal would end at the NUL and the test would
    // check nothing.
    EXPECT_EQ(cut.error(), "encountered unexpected or invalid data: the query text holds a NUL "
                           "character");
}

TEST_F(DatabaseServiceTest, StatementCacheTurnsOverWithoutMixingStatements) {
    ASSERT_TRUE(load(service, kDb));
    // More distinct texts than the cache holds, each run again after others have pushed it out.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 250; ++i) {
            const std::string query = "SELECT $1 + " + std::to_string(i) + " AS v";
            const auto result = select(service, kDb, query, {1000});
            ASSERT_TRUE(result) << result.error();
            // Each query adds a different number, so a statement or a value mixed up with another
            // would give the wrong sum. The sum is a real because the 1000 is bound as a double.
            EXPECT_EQ(result.value().at(0)["v"], 1000.0 + i);
        }
    }
}

TEST_F(DatabaseServiceTest, CloseReloadAndSecondLoad) {
    TempFolder temp;
    // The fixture's service has no migrations, so this test runs one of its own in a folder of its
    // own.
    DatabaseService migrating(programMigrations(), nullptr, optionsFor(temp.path()));
    const std::string db(kMainDatabase);
    ASSERT_TRUE(load(migrating, db));
    ASSERT_TRUE(execute(migrating, db,
                        "INSERT INTO crashlog (id, timestamp, action, details) "
                        "VALUES ('1', 't', 'A', 'd')"));

    // A second load of an open string answers it and leaves the data as it was.
    EXPECT_EQ(load(migrating, db).value(), db);
    EXPECT_EQ(select(migrating, db, "SELECT count(*) AS n FROM crashlog").value()[0]["n"], 1);

    EXPECT_TRUE(close(migrating, db).value());
    // A closed string is still known to the service: requests on it now fail with the closed pool
    // message, not with the "not loaded" one, and closing it again still answers true.
    EXPECT_EQ(select(migrating, db, "SELECT 1").error(),
              "attempted to acquire a connection on a closed pool");
    EXPECT_EQ(execute(migrating, db, "SELECT 1").error(),
              "attempted to acquire a connection on a closed pool");
    EXPECT_TRUE(close(migrating, db).value());
    EXPECT_TRUE(close(migrating, std::nullopt).value());

    // With the ledger emptied behind its back, a reload shows that no migration runs again.
    RawDb(temp.path() / "quillary.db").exec("DELETE FROM " + std::string(kLedgerTable));
    ASSERT_TRUE(load(migrating, db));
    // Had the migrations run again, they would have entered themselves in the emptied ledger and
    // the count would be above 0.
    EXPECT_EQ(select(migrating, db, "SELECT count(*) AS n FROM " + std::string(kLedgerTable))
                  .value()[0]["n"],
              0);
}

TEST_F(DatabaseServiceTest, ManyWritesWithoutWaitingLandInArrivalOrder) {
    // Must be declared before the service, which holds it by reference through std::ref and so has
    // to be destroyed first.
    ManualExecutor answers;
    DatabaseService ordered(MigrationMap{}, std::ref(answers), optionsFor(folder.path()));
    // Load's answer comes through the manual executor too.
    bool loaded = false;
    ordered.load(kDb, [&loaded](Result<std::string> r) { loaded = r.ok(); });
    for (int spins = 0; spins < 5000 && !loaded; ++spins) {
        answers.runAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(loaded);

    // Each write depends on the one before: any reordering changes the final text.
    ordered.execute(kDb, "CREATE TABLE log (seq INTEGER PRIMARY KEY, trail TEXT)", Json::array(),
                    nullptr);
    ordered.execute(kDb, "INSERT INTO log VALUES (0, '')", Json::array(), nullptr);
    constexpr int kWrites = 5000;
    std::vector<int> answeredOrder;
    for (int i = 1; i <= kWrites; ++i) {
        // Every third write inserts a row and the others append their number to row 0, so the
        // queue mixes two statements and the trail begins 1.0,2.0,4.0,5.0, with the decimals that
        // come from binding numbers as doubles.
        const bool insert = i % 3 == 0;
        const std::string query = insert
                                      ? "INSERT INTO log (seq, trail) VALUES ($1, '')"
                                      : "UPDATE log SET trail = trail || $1 || ',' WHERE seq = 0";
        ordered.execute(kDb, query, {i}, [&answeredOrder, i](Result<ExecuteResult> r) {
            EXPECT_TRUE(r) << r.error();
            answeredOrder.push_back(i);
        });
    }
    std::string expected;
    for (int i = 1; i <= kWrites; ++i) {
        if (i % 3 != 0) {
            expected += std::to_string(i) + ".0,";
        }
    }
    ordered.shutdown(); // returns once everything queued is on disk
    // The answers have been piling up in the executor and run only now, on this thread, which is
    // why answeredOrder needs no lock. They can still be taken after shutdown.
    answers.runAll();
    ASSERT_EQ(answeredOrder.size(), static_cast<std::size_t>(kWrites));
    EXPECT_TRUE(std::is_sorted(answeredOrder.begin(), answeredOrder.end()));

    RawDb raw(folder.path() / "test.db");
    EXPECT_EQ(raw.text("SELECT trail FROM log WHERE seq = 0"), expected);
    // Row 0 and one row for each multiple of 3 up to 5000: 1 + 1666 = 1667.
    EXPECT_EQ(raw.text("SELECT count(*) FROM log"), std::to_string(1 + kWrites / 3));
}

TEST_F(DatabaseServiceTest, AFailingRequestInABusyQueueFailsAlone) {
    loadWithTable("CREATE TABLE t (id TEXT PRIMARY KEY)");
    // Ends the whole surrounding transaction, though nothing in the request says so.
    ASSERT_TRUE(execute(service, kDb,
                        "CREATE TRIGGER refuse BEFORE INSERT ON t WHEN NEW.id = 'bad' "
                        "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
    std::vector<std::future<Result<ExecuteResult>>> results;
    // A slow select first, so the writes behind it queue up and run as one batch.
    service.select(kDb, kSlowSelect, Json::array(), nullptr);
    // The fourth write matters most. Its trigger rolls back the whole transaction, and if that is
    // shared with the writes before it, a and b are undone along with it, although neither of them
    // failed. Both must still be in the table at the end, and the fifth, c, must not suffer
    // either.
    const std::vector<std::string> queries = {
        "INSERT INTO t VALUES ('a')",
        "INSERT INTO t VALUES ('a')", // duplicate: fails, statement undone
        "INSERT INTO t VALUES ('b')",
        "INSERT INTO t VALUES ('bad')", // abandons a shared transaction
        "INSERT INTO t VALUES ('c')",
        "BEGIN; INSERT INTO t VALUES ('d'); COMMIT", // manages its own transaction
        "INSERT INTO t VALUES ('e')",
    };
    for (const auto& query : queries) {
        // A std::promise can be moved but not copied, so the callback holds it through a shared
        // pointer, which also keeps it alive until the answer comes.
        auto promise = std::make_shared<std::promise<Result<ExecuteResult>>>();
        results.push_back(promise->get_future());
        service.execute(kDb, query, Json::array(),
                        [promise](Result<ExecuteResult> r) { promise->set_value(std::move(r)); });
    }
    const std::string duplicate =
        "error returned from database: (code: 1555) UNIQUE constraint failed: t.id";
    const std::vector<std::string> expected = {
        "", duplicate, "", "error returned from database: (code: 1811) refused", "", "", ""};
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Waits for this answer, so after the loop all seven writes have been answered and the
        // table can be read.
        const auto result = results[i].get();
        EXPECT_EQ(result ? "" : result.error(), expected[i]) << queries[i];
    }
    // Both refused writes leave no trace, and every other letter is there once, including a, whose
    // duplicate was refused.
    EXPECT_EQ(
        rows("SELECT group_concat(id, '') AS ids FROM (SELECT id FROM t ORDER BY id)")[0]["ids"],
        "abcde");
}

TEST_F(DatabaseServiceTest, NoRequestLeavesATransactionOpen) {
    loadWithTable("CREATE TABLE t (id TEXT PRIMARY KEY)");
    ASSERT_TRUE(execute(service, kDb, "INSERT INTO t VALUES ('a')"));
    // Fails half-way: its BEGIN ran, its COMMIT never will.
    EXPECT_FALSE(execute(service, kDb,
                         "BEGIN; INSERT INTO t VALUES ('b'); INSERT INTO t "
                         "VALUES ('a'); COMMIT"));
    // Were the failed request's BEGIN still open, this row would land inside that transaction and
    // be lost with it.
    ASSERT_TRUE(execute(service, kDb, "INSERT INTO t VALUES ('c')"));
    // Succeeds without a COMMIT of its own: what it was answered for stays.
    ASSERT_TRUE(execute(service, kDb, "BEGIN; INSERT INTO t VALUES ('d')"));
    // Ends the transaction it finds (none): refused, and nothing earlier is run twice.
    service.select(kDb, kSlowSelect, Json::array(), nullptr);
    service.execute(kDb, "INSERT INTO t VALUES ('e')", Json::array(), nullptr);
    EXPECT_FALSE(select(service, kDb, "COMMIT"));
    service.shutdown();
    // Read from the file after shutdown, so only committed rows count. b is missing because its
    // whole transaction was undone; d is there although its request never committed; e is there
    // although the COMMIT queued behind it was refused.
    EXPECT_EQ(RawDb(folder.path() / "test.db")
                  .text("SELECT group_concat(id, '') FROM (SELECT id FROM t ORDER BY id)"),
              "acde");
}

TEST_F(DatabaseServiceTest, ColumnNamesFollowSchemaChanges) {
    loadWithTable("CREATE TABLE t (a, b)");
    ASSERT_TRUE(execute(service, kDb, "INSERT INTO t VALUES (1, 2)"));
    // The same query text is used all three times, so a statement or a list of column names kept
    // from an earlier run would give the old columns here.
    EXPECT_EQ(rows("SELECT * FROM t").at(0).dump(), R"({"a":1,"b":2})");
    ASSERT_TRUE(execute(service, kDb, "ALTER TABLE t ADD COLUMN c DEFAULT 3"));
    EXPECT_EQ(rows("SELECT * FROM t").at(0).dump(), R"({"a":1,"b":2,"c":3})");
    ASSERT_TRUE(execute(service, kDb, "ALTER TABLE t DROP COLUMN a"));
    EXPECT_EQ(rows("SELECT * FROM t").at(0).dump(), R"({"b":2,"c":3})");
}

TEST_F(DatabaseServiceTest, RepliesMayCallBackAndMayThrow) {
    // Without an executor, replies run on the service's own threads.
    loadWithTable("CREATE TABLE t (n)");
    // The exception is thrown on a thread of the service. It must not end that thread, or the next
    // execute would never be answered.
    service.execute(kDb, "INSERT INTO t VALUES (1)", Json::array(),
                    [](Result<ExecuteResult>) { throw std::runtime_error("careless caller"); });
    EXPECT_TRUE(execute(service, kDb, "INSERT INTO t VALUES (2)"));

    ASSERT_TRUE(close(service, kDb));
    auto again = std::make_shared<std::promise<std::string>>();
    // Sends a request from inside a reply, on the service's own thread. If the service held a lock
    // while answering, or waited for the reply's own request, this would hang.
    service.execute(kDb, "SELECT 1", Json::array(), [this, again](Result<ExecuteResult> first) {
        service.select(kDb, "SELECT 1", Json::array(), [again, first](Result<Rows> second) {
            again->set_value(first.error() + " / " + second.error());
        });
    });
    auto answered = again->get_future();
    // The limit turns a deadlock into a failed test; a plain get would wait for ever.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(answered.get(), "attempted to acquire a connection on a closed pool / attempted to "
                              "acquire a connection on a closed pool");
    // The write whose reply threw is kept too: an exception in the answer does not undo what was
    // already done.
    EXPECT_EQ(RawDb(folder.path() / "test.db").text("SELECT count(*) FROM t"), "2");
}

TEST_F(DatabaseServiceTest, ShutdownWritesEverythingQueued) {
    loadWithTable("CREATE TABLE t (n)");
    for (int i = 0; i < 2000; ++i) {
        service.execute(kDb, "INSERT INTO t VALUES ($1)", {i}, nullptr);
    }
    // None of the 2000 writes has a reply to wait for, so the return of shutdown is the only sign
    // that they are stored.
    service.shutdown();
    EXPECT_EQ(RawDb(folder.path() / "test.db").text("SELECT count(*) FROM t"), "2000");
    // A request sent after shutdown is still answered, with the message of a closed pool, so a
    // late caller does not wait in vain.
    EXPECT_EQ(execute(service, kDb, "SELECT 1").error(),
              "attempted to acquire a connection on a closed pool");
}

} // namespace
} // namespace quillary::storage::test
