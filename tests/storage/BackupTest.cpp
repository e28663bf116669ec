#include "storage/Backup.h"

#include "Support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace quillary::storage {
namespace {

namespace fs = std::filesystem;
using test::RawDb;
using test::TempFolder;

constexpr std::int64_t kHour = 60LL * 60 * 1000;
constexpr std::int64_t kDay = 24 * kHour;
// 2026-03-05T12:00:00Z
constexpr std::int64_t kNow = 1772712000000LL;

void setTime(const fs::path& path, std::int64_t millis) {
    using namespace std::chrono;
    fs::last_write_time(path, file_clock::from_sys(sys_time<milliseconds>(milliseconds(millis))));
}

// A backup as an earlier run would have left it, stamped at `madeMillis`.
fs::path placeBackup(const fs::path& folder, std::int64_t nameMillis, std::int64_t madeMillis) {
    fs::create_directories(folder);
    const fs::path path = folder / backupFileName(nameMillis);
    std::ofstream(path) << "an earlier backup";
    setTime(path, madeMillis);
    return path;
}

void touch(const fs::path& path, const std::string& text = "x") {
    std::ofstream(path) << text;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class BackupTest : public ::testing::Test {
protected:
    // A journal in write-ahead-log mode with `rows` rows of about 220 bytes, indexed, all
    // checkpointed into the file.
    void makeData(int rows) {
        RawDb db(data);
        db.exec("PRAGMA journal_mode = WAL; CREATE TABLE entries(id INTEGER PRIMARY KEY, title "
                "TEXT); CREATE INDEX idx_entries_title ON entries(title);");
        db.exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                std::to_string(rows) +
                ") INSERT INTO entries(title) SELECT printf('entry %d %s', k, "
                "hex(randomblob(100))) FROM n;");
    }

    // The data file and what SQLite keeps beside it, so that the next one starts clean.
    void removeData() {
        for (const char* ending : {"", "-wal", "-shm", "-journal"}) {
            fs::remove(data.string() + ending);
        }
    }

    TempFolder temp;
    const fs::path data = temp.path() / "quillary.db";
    const fs::path backups = temp.path() / "backups";
};

TEST_F(BackupTest, CopiesCommittedRowsStillInTheLogWithoutHoldingUpTheWriter) {
    makeData(100);
    // The service's own connection: it has written rows that sit only in the log, and holds an
    // open write transaction while the backup runs.
    RawDb writer(data);
    writer.exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO entries(title) VALUES ('in the log');");
    ASSERT_GT(fs::file_size(fs::path(data.string() + "-wal")), 0u);
    writer.exec("BEGIN IMMEDIATE; INSERT INTO entries(title) VALUES ('not committed');");
    const auto dataTime = fs::last_write_time(data);
    const auto dataSize = fs::file_size(data);

    const BackupOutcome outcome = backUpIfDue(data, backups, kNow);

    EXPECT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.made);
    EXPECT_EQ(*outcome.made, backups / "quillary-2026-03-05.db");
    EXPECT_TRUE(outcome.removed.empty());
    EXPECT_EQ(namesIn(backups), std::set<std::string>{"quillary-2026-03-05.db"});
    // The writer was never waited for, and the data file was not written.
    sqlite3_busy_timeout(writer.handle(), 0);
    writer.exec("COMMIT; INSERT INTO entries(title) VALUES ('after');");
    EXPECT_EQ(fs::last_write_time(data), dataTime);
    EXPECT_EQ(fs::file_size(data), dataSize);

    RawDb copy(*outcome.made);
    EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(copy.text("SELECT count(*) FROM entries"), "101");
    EXPECT_EQ(copy.text("SELECT title FROM entries ORDER BY id DESC LIMIT 1"), "in the log");
    // Restored over the data file, it goes on in write-ahead-log mode as the data file did.
    EXPECT_EQ(copy.text("PRAGMA journal_mode"), "wal");
}

TEST_F(BackupTest, CopyIsConsistentWhileAnotherConnectionKeepsWriting) {
    makeData(20000); // about 2 500 pages: a copy of several steps
    RawDb writer(data);
    // Every transaction adds a pair summing to zero: a torn copy would show an odd count or a
    // sum other than zero.
    writer.exec("CREATE TABLE pairs(v INTEGER);");
    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    std::string writerError;
    std::thread writing([&] {
        try {
            for (int i = 1; !done; ++i) {
                writer.exec("BEGIN; INSERT INTO pairs VALUES (" + std::to_string(i) +
                            "); INSERT INTO pairs VALUES (" + std::to_string(-i) + "); COMMIT;");
                ++commits;
            }
        } catch (const std::exception& e) {
            writerError = e.what();
        }
    });
    const BackupOutcome outcome = backUpIfDue(data, backups, kNow);
    done = true;
    writing.join();

    EXPECT_EQ(writerError, "");
    EXPECT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.made);
    RawDb copy(*outcome.made);
    EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(copy.text("SELECT count(*) FROM entries"), "20000");
    EXPECT_EQ(copy.text("SELECT count(*) % 2 FROM pairs"), "0");
    EXPECT_EQ(copy.text("SELECT coalesce(sum(v), 0) FROM pairs"), "0");
}

TEST_F(BackupTest, MakesOneOnlyWhenTheNewestIsADayOld) {
    struct Case {
        const char* name;
        std::int64_t nameMillis; // the date in the existing backup's name
        std::int64_t madeMillis; // its stamp
        bool made;
    };
    const Case cases[] = {
        {"made 23 hours ago", kNow - 23 * kHour, kNow - 23 * kHour, false},
        {"made an hour ago, today", kNow - kHour, kNow - kHour, false},
        {"made 25 hours ago", kNow - 25 * kHour, kNow - 25 * kHour, true},
        {"made a week ago", kNow - 7 * kDay, kNow - 7 * kDay, true},
        // Copied or touched since: its stamp is not the day it names, so it counts from the
        // start of that day.
        {"stamp newer than its name", kNow - 2 * kDay, kNow - kHour, true},
        // The clock has been set back since: a stamp from the future says nothing of its age.
        {"from the future", kNow + 3 * kDay, kNow + 3 * kDay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backups);
        makeData(3);
        const fs::path earlier = placeBackup(backups, c.nameMillis, c.madeMillis);

        const BackupOutcome outcome = backUpIfDue(data, backups, kNow);

        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.made.has_value(), c.made);
        EXPECT_TRUE(fs::exists(earlier));
        if (c.made) {
            // Stamped with the time it was made, so the next run within the day makes none.
            EXPECT_EQ(
                fs::last_write_time(*outcome.made),
                std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                    std::chrono::milliseconds(kNow))));
            EXPECT_FALSE(backUpIfDue(data, backups, kNow + 23 * kHour).made);
            EXPECT_TRUE(backUpIfDue(data, backups, kNow + 24 * kHour).made);
        }
        removeData();
    }
}

TEST_F(BackupTest, KeepsTheNewestSevenAndLeavesOtherFilesAlone) {
    makeData(3);
    // Eight earlier daily backups; with today's, nine.
    std::vector<fs::path> earlier;
    for (int daysAgo = 8; daysAgo >= 1; --daysAgo) {
        earlier.push_back(placeBackup(backups, kNow - daysAgo * kDay, kNow - daysAgo * kDay));
    }
    touch(earlier[0].string() + "-wal"); // what SQLite left beside the oldest when it was opened
    const std::set<std::string> foreign = {"quillary-2020-01-01.db.bak", "notes.txt",
                                           "quillary-2020-13-01.db", "quillary-20200101.db",
                                           "quillary.db"};
    for (const auto& name : foreign) {
        touch(backups / name);
    }
    setTime(backups / "quillary-2020-13-01.db", kNow - 400 * kDay);
    fs::create_directory(backups / "quillary-2020-01-02.db");

    const BackupOutcome outcome = backUpIfDue(data, backups, kNow);

    EXPECT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.made);
    EXPECT_EQ(outcome.removed, (std::vector<fs::path>{earlier[1], earlier[0]}));
    std::set<std::string> expected = foreign;
    expected.insert("quillary-2020-01-02.db");
    for (int daysAgo = 6; daysAgo >= 0; --daysAgo) {
        expected.insert(backupFileName(kNow - daysAgo * kDay));
    }
    EXPECT_EQ(namesIn(backups), expected);

    // Nothing due the next hour: the seven stay as they are.
    const BackupOutcome again = backUpIfDue(data, backups, kNow + kHour);
    EXPECT_FALSE(again.made);
    EXPECT_TRUE(again.removed.empty());
    EXPECT_EQ(namesIn(backups), expected);
}

TEST_F(BackupTest, RemovesWhatAnInterruptedRunLeft) {
    makeData(3);
    fs::create_directories(backups);
    const std::string leftover = "quillary-backup-0123456789abcdef.tmp";
    touch(backups / leftover, "half a copy");
    touch(backups / (leftover + "-journal"));
    touch(backups / "quillary-backup-notes.tmp");
    // Today's backup already exists: the leftovers go even when none is due.
    placeBackup(backups, kNow - kHour, kNow - kHour);

    const BackupOutcome outcome = backUpIfDue(data, backups, kNow);

    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(outcome.made);
    EXPECT_EQ(namesIn(backups),
              (std::set<std::string>{"quillary-2026-03-05.db", "quillary-backup-notes.tmp"}));
}

TEST_F(BackupTest, NothingToCopyMakesNoBackupAndNoError) {
    struct Case {
        const char* name;
        bool create;
    };
    for (const Case& c : {Case{"missing", false}, Case{"empty", true}}) {
        SCOPED_TRACE(c.name);
        if (c.create) {
            touch(data, "");
        }
        const BackupOutcome outcome = backUpIfDue(data, backups, kNow);
        EXPECT_EQ(outcome.error, "");
        EXPECT_FALSE(outcome.made);
        EXPECT_TRUE(!fs::exists(backups) || fs::is_empty(backups));
        if (c.create) {
            EXPECT_EQ(fs::file_size(data), 0u); // never written
        }
    }
}

TEST_F(BackupTest, AFileThatCannotBeCopiedSoundIsReportedAndLeavesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* saying;
    };
    const Case cases[] = {
        {"not a database", [](const fs::path& p) { touch(p, std::string(8192, 'z')); },
         "file is not a database"},
        {"damaged index",
         [](const fs::path& p) {
             RawDb db(p);
             db.exec("CREATE TABLE t(x); CREATE INDEX i ON t(x); INSERT INTO t VALUES (1), (2), "
                     "(3); PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE "
                     "INDEX i ON t(x DESC)' WHERE name = 'i';");
         },
         "integrity check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeData();
        fs::remove_all(backups);
        c.make(data);
        // The last good backup outlives a bad day: a failed copy removes none.
        std::vector<fs::path> earlier;
        for (int daysAgo = 7; daysAgo >= 1; --daysAgo) {
            earlier.push_back(placeBackup(backups, kNow - daysAgo * kDay, kNow - daysAgo * kDay));
        }

        const BackupOutcome outcome = backUpIfDue(data, backups, kNow);

        EXPECT_NE(outcome.error.find(c.saying), std::string::npos) << outcome.error;
        EXPECT_FALSE(outcome.made);
        EXPECT_TRUE(outcome.removed.empty());
        EXPECT_EQ(namesIn(backups).size(), earlier.size()); // no temporary left behind
    }
}

} // namespace
} // namespace quillary::storage
