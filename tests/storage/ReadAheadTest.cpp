// The read-ahead file layer under every connection: a table scan read in large pieces must see
// exactly what SQLite's own layer sees, before and after other connections change the file.

#include "Support.h"

#include "storage/ReadAhead.h"
#include "storage/Sqlite.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillary::storage::test {
namespace {

constexpr int kRows = 2500; // about 1.5 MB: several pieces, and a last one cut short

std::string body(int row, int generation) {
    std::string text = "row " + std::to_string(row) + " generation " + std::to_string(generation);
    text.resize(500 + static_cast<std::size_t>(row % 97), static_cast<char>('a' + generation % 26));
    return text;
}

std::vector<std::string> scan(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT body FROM t ORDER BY id", -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    std::vector<std::string> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return rows;
}

// One row near the end, read on its own: what a scan read ahead last lies around it.
std::string lastRow(sqlite3* db, int id = kRows - 2) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT body FROM t WHERE id = " + std::to_string(id);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    std::string row;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        row = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return row;
}

std::vector<std::string> expected(int generation) {
    std::vector<std::string> rows;
    for (int row = 0; row < kRows; ++row) {
        rows.push_back(body(row, generation));
    }
    return rows;
}

void rewrite(RawDb& db, int generation) {
    db.exec("BEGIN");
    for (int row = 0; row < kRows; ++row) {
        db.exec("UPDATE t SET body = '" + body(row, generation) + "' WHERE id = " +
                std::to_string(row));
    }
    db.exec("COMMIT");
}

class ReadAheadTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_NE(readAheadVfs(), nullptr);
        RawDb setup(file());
        setup.exec(std::string("PRAGMA journal_mode = ") + GetParam());
        setup.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        setup.exec("BEGIN");
        for (int row = 0; row < kRows; ++row) {
            setup.exec("INSERT INTO t VALUES (" + std::to_string(row) + ", '" + body(row, 0) +
                       "')");
        }
        setup.exec("COMMIT");
    }

    std::filesystem::path file() const { return m_folder.path() / "data.db"; }

    SqliteHandle open() {
        auto db = openHandle(file(), SQLITE_OPEN_READWRITE, std::chrono::milliseconds(5000));
        if (!db) {
            throw std::runtime_error(db.error());
        }
        sqlite3_vfs* vfs = nullptr;
        sqlite3_file_control(db.value().get(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
        EXPECT_STREQ(vfs ? vfs->zName : "", readAheadVfs());
        // A small cache, so that each scan reads the file again.
        sqlite3_exec(db.value().get(), "PRAGMA cache_size = 8", nullptr, nullptr, nullptr);
        return std::move(db).value();
    }

private:
    TempFolder m_folder;
};

TEST_P(ReadAheadTest, ScansSeeWhatOtherConnectionsWroteAndCheckpointed) {
    auto reader = open();
    EXPECT_EQ(scan(reader.get()), expected(0));
    EXPECT_EQ(scan(reader.get()), expected(0)); // a second scan over what was read ahead

    // Another connection (SQLite's own file layer) changes every row and, in write-ahead mode,
    // copies the change into the file itself.
    RawDb writer(file());
    rewrite(writer, 1);
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(lastRow(reader.get()), body(kRows - 2, 1));
    EXPECT_EQ(scan(reader.get()), expected(1));

    rewrite(writer, 2); // left in the log this time
    EXPECT_EQ(lastRow(reader.get()), body(kRows - 2, 2));
    EXPECT_EQ(scan(reader.get()), expected(2));
}

TEST_P(ReadAheadTest, AReadTransactionKeepsItsSnapshotAndTheNextOneSeesTheChange) {
    auto reader = open();
    RawDb writer(file());
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(reader.get(), "BEGIN", nullptr, nullptr, &error), SQLITE_OK);
    EXPECT_EQ(scan(reader.get()), expected(0));
    if (std::string(GetParam()) == "WAL") {
        // Only a log lets a writer go on beside an open read; its checkpoint stops short of
        // what the reader still uses.
        rewrite(writer, 3);
        writer.exec("PRAGMA wal_checkpoint(PASSIVE)");
        EXPECT_EQ(scan(reader.get()), expected(0));
        EXPECT_EQ(lastRow(reader.get()), body(kRows - 2, 0));
    }
    ASSERT_EQ(sqlite3_exec(reader.get(), "COMMIT", nullptr, nullptr, &error), SQLITE_OK);
    if (std::string(GetParam()) != "WAL") {
        rewrite(writer, 3);
    }
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(lastRow(reader.get()), body(kRows - 2, 3));
    EXPECT_EQ(scan(reader.get()), expected(3));
}

TEST_P(ReadAheadTest, AConnectionReadsBackItsOwnWrites) {
    auto db = open();
    EXPECT_EQ(scan(db.get()), expected(0));
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db.get(), "UPDATE t SET body = upper(body) WHERE id % 3 = 0", nullptr,
                           nullptr, &error),
              SQLITE_OK);
    sqlite3_exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    auto rows = expected(0);
    for (std::size_t row = 0; row < rows.size(); row += 3) {
        for (char& c : rows[row]) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    static_assert((kRows - 1) % 3 == 0);
    EXPECT_EQ(lastRow(db.get(), kRows - 1), rows[kRows - 1]);
    EXPECT_EQ(scan(db.get()), rows);
    RawDb other(file());
    EXPECT_EQ(other.text("SELECT body FROM t WHERE id = 3"), rows[3]);
    EXPECT_EQ(other.text("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(JournalModes, ReadAheadTest, ::testing::Values("WAL", "DELETE"));

} // namespace
} // namespace quillary::storage::test
