/*
 * Pins the text and checksums of the registered migrations and checks what loading a data file
 * does to it. The fixture tests work on one file on disk: a start builds a DatabaseService, loads
 * the main database and drops the service again, while raw SQLite connections prepare, alter or
 * read the same file before and after. What passes from one start to the next is therefore just
 * the file, above all its ledger table, which records the applied migrations. Later tests damage
 * that ledger or the tables and expect the load to fail with an exact message and leave the stored
 * rows as they were.
 */
#include "storage/Migrations.h"

#include "Support.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace quillary::storage::test {
namespace {

const std::string kMainDb(kMainDatabase);
const std::string kLedger(kLedgerTable);

// Two lowercase digits per byte, so the bytes 10 and 255 give "0aff". SQLite's own hex() writes
// upper case, hence the lower() around it where the two are compared.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Two digits and the terminating zero that snprintf adds.
    char buffer[3];
    for (const auto byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        out += buffer;
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so every test begins with an empty folder and no
// data file.
class MigrationsTest : public ::testing::Test {
protected:
    // Must be the file that kMainDb leads the service to: sqlite3_open creates a missing file, so
    // with another name the raw connections would quietly work on an empty database.
    std::filesystem::path file() const { return folder.path() / "quillary.db"; }

    // One program start: a fresh service, as the shell registers it, loading the data file.
    Result<std::string> start() {
        // The service is local and ends with this call, so the next start has to learn everything
        // from the file.
        DatabaseService service(programMigrations(), nullptr, optionsFor(folder.path()));
        return load(service, kMainDb);
    }

    // A file prepared by hand before the program ever sees it.
    RawDb prepared() {
        // Created the way the service creates files, so only its content differs.
        RawDb raw(file());
        // Write-ahead mode is recorded in the file itself and outlives this connection.
        raw.exec("PRAGMA journal_mode = WAL");
        // RawDb can be neither copied nor moved, so the named object could not be returned; this
        // temporary is built directly in the caller's place.
        return RawDb(file());
    }

    // Joins six columns into one string, so that one comparison covers them all. text() reads the
    // first row of the result and no further, and a NULL in any column would turn the whole string
    // into "NULL".
    std::string ledgerRow() {
        return RawDb(file()).text("SELECT version || '|' || description || '|' || installed_on "
                                  "|| '|' || success || '|' || hex(checksum) || '|' || "
                                  "execution_time FROM " +
                                  kLedger);
    }

    TempFolder folder;
};

TEST(MigrationTextTest, InitialTablesTextIsPinned) {
    const Migration migration = createInitialTables();
    EXPECT_EQ(migration.version, 1);
    EXPECT_EQ(migration.description, "create_initial_tables");
    // Files already migrated hold the checksum of this text, and a load refuses a ledger whose
    // checksum differs. Even a changed space or line break would therefore lock out existing
    // files.
    EXPECT_EQ(migration.sql.size(), 2070u);
    EXPECT_EQ(std::count(migration.sql.begin(), migration.sql.end(), '\n'), 44);
    EXPECT_EQ(migration.sql.find_first_of("\r\t"), std::string::npos);
    // 96 digits, which are the 48 bytes of the digest.
    EXPECT_EQ(hex(migrationChecksum(migration.sql)),
              "ea01ed26e01d6e35e7dc1f200ce31f33351f475cae77b20624b3176544572519"
              "c9b80692ca4f286554f4cd241aa1dc77");
    EXPECT_EQ(migrationChecksum("").size(), 48u);
}

TEST(MigrationTextTest, DownMigrationsAreLeftOut) {
    // Versions go in as 3, 2, 1 with the middle one Down; 3, 1 must come out.
    const auto resolved = resolveMigrations({Migration{3, "c", "x", MigrationKind::Up},
                                             Migration{2, "b", "y", MigrationKind::Down},
                                             Migration{1, "a", "z", MigrationKind::Up}});
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].migration.version, 3); // registered order, not sorted
    EXPECT_EQ(resolved[1].migration.version, 1);
}

TEST(MigrationTextTest, CustomTagsTextIsPinned) {
    const Migration migration = storeCustomTags();
    EXPECT_EQ(migration.version, 2);
    EXPECT_EQ(migration.description, "store_custom_tags");
    EXPECT_EQ(migration.sql, "CREATE TABLE IF NOT EXISTS customtags (\n"
                             "    position INTEGER PRIMARY KEY,\n"
                             "    name TEXT NOT NULL\n"
                             ");\n");
}

TEST_F(MigrationsTest, NewFileGetsSchemaAndOneLedgerRowPerMigration) {
    ASSERT_TRUE(start());
    RawDb raw(file());
    // The inner query sorts the names before group_concat joins them. The pattern passes over the
    // sqlite_autoindex_ entries that SQLite adds for primary keys.
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                       "WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name)"),
              "idx_entries_archived,idx_entries_column,idx_entries_deleted,idx_entries_project,"
              "idx_projects_deleted");
    EXPECT_EQ(raw.text("SELECT count(*) FROM " + kLedger), "2");
    EXPECT_EQ(raw.text("SELECT description FROM " + kLedger + " WHERE version = 1"),
              "create_initial_tables");
    EXPECT_EQ(raw.text("SELECT description FROM " + kLedger + " WHERE version = 2"),
              "store_custom_tags");
    // The minimum is 1 only when no row holds 0, so one value answers for both migrations.
    EXPECT_EQ(raw.text("SELECT min(success) FROM " + kLedger), "1");
    EXPECT_EQ(raw.text("SELECT lower(hex(checksum)) FROM " + kLedger + " WHERE version = 1"),
              hex(migrationChecksum(createInitialTables().sql)));
    EXPECT_EQ(raw.text("SELECT lower(hex(checksum)) FROM " + kLedger + " WHERE version = 2"),
              hex(migrationChecksum(storeCustomTags().sql)));
    EXPECT_EQ(raw.text("SELECT count(*) FROM customtags"), "0");
    EXPECT_NE(raw.text("SELECT execution_time FROM " + kLedger), "-1");
    // GLOB yields 1 when the whole text has this shape, as "2020-01-01 00:00:00" does; it checks
    // digits by position, not the range of a month or an hour.
    EXPECT_EQ(raw.text("SELECT installed_on GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                       "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' FROM " +
                       kLedger),
              "1");
}

TEST_F(MigrationsTest, SecondStartChangesNothing) {
    ASSERT_TRUE(start());
    // A date in the past shows up a rewritten row even when both starts fall within the same
    // second.
    RawDb(file()).exec("UPDATE " + kLedger + " SET installed_on = '2020-01-01 00:00:00'");
    const std::string before = ledgerRow();
    ASSERT_TRUE(start());
    EXPECT_EQ(ledgerRow(), before);
}

TEST_F(MigrationsTest, TablesWithoutLedgerGetTheLedger) {
    // Running the migration's SQL by hand makes the tables but records nothing, so the load meets
    // version 1 as not yet applied although its tables are there.
    prepared().exec(createInitialTables().sql + "INSERT INTO entries (id, title, createdAt, "
                                                "updatedAt) VALUES ('e1', 'kept', 'c', 'u');");
    ASSERT_TRUE(start());
    RawDb raw(file());
    EXPECT_EQ(raw.text("SELECT count(*) FROM " + kLedger + " WHERE version = 1"), "1");
    EXPECT_EQ(raw.text("SELECT title FROM entries"), "kept");
}

// A file of the first format (migration 1 only) takes the custom tags' table and keeps its rows.
TEST_F(MigrationsTest, AFileOfTheFirstFormatTakesTheNewTable) {
    {
        // The map lists migration 1 alone, so this load leaves one ledger row and the later start
        // has version 2 still to add.
        DatabaseService service(MigrationMap{{std::string(kMainDatabase), {createInitialTables()}}},
                                nullptr, optionsFor(folder.path()));
        ASSERT_TRUE(load(service, kMainDb));
    }
    RawDb(file()).exec("INSERT INTO entries (id, title, createdAt, updatedAt) "
                       "VALUES ('e1', 'kept', 'c', 'u')");
    ASSERT_TRUE(start());
    RawDb raw(file());
    EXPECT_EQ(raw.text("SELECT group_concat(version, ',') FROM (SELECT version FROM " + kLedger +
                       " ORDER BY version)"),
              "1,2");
    EXPECT_EQ(raw.text("SELECT title FROM entries"), "kept");
    EXPECT_EQ(raw.text("SELECT count(*) FROM customtags"), "0");
}

TEST_F(MigrationsTest, RefusedLedgersLeaveTheFileAlone) {
    struct Case {
        const char* name;
        std::string tamper; // run on a migrated file
        std::string message;
    };
    // The registered versions are 1 and 2, so 9 is unknown. The two UPDATEs have no WHERE and
    // spoil both rows; the message names version 1, the first of them. One added space is enough
    // to change the checksum.
    const std::vector<Case> cases = {
        {"unknown version",
         "INSERT INTO " + kLedger +
             " (version, description, success, checksum, execution_time) "
             "VALUES (9, 'later', TRUE, x'00', 5)",
         "migration 9 was previously applied but is missing in the resolved migrations"},
        {"modified text",
         "UPDATE " + kLedger + " SET checksum = x'" +
             hex(migrationChecksum(createInitialTables().sql + " ")) + "'",
         "migration 1 was previously applied but has been modified"},
        {"half done", "UPDATE " + kLedger + " SET success = FALSE",
         "migration 1 is partially applied; fix it and remove its row from the " + kLedger +
             " table"},
    };
    for (const auto& c : cases) {
        // Clearing the whole folder also takes away any log files SQLite keeps beside the
        // database, so no case inherits from the one before.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        ASSERT_TRUE(start());
        {
            // Closed at the end of this scope, before the service opens the file again.
            RawDb raw(file());
            raw.exec(c.tamper);
            raw.exec("INSERT INTO entries (id, title, createdAt, updatedAt) "
                     "VALUES ('e1', 'kept', 'c', 'u')");
        }
        const std::string ledgerBefore = ledgerRow();
        for (int attempt = 0; attempt < 2; ++attempt) { // every load, not only the first
            const auto loaded = start();
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error(), c.message) << c.name;
        }
        EXPECT_EQ(RawDb(file()).text("SELECT title FROM entries"), "kept") << c.name;
        EXPECT_EQ(ledgerRow(), ledgerBefore) << c.name;
    }
}

TEST_F(MigrationsTest, FailingMigrationLeavesOnlyTheEmptyLedger) {
    // This entries table has no projectId, which the migration's SQL refers to, so migration 1
    // fails on it.
    prepared().exec("CREATE TABLE entries (id TEXT PRIMARY KEY, title TEXT)");
    const auto loaded = start();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "while executing migration 1: error returned from database: "
                              "(code: 1) no such column: projectId");
    RawDb raw(file());
    // The ledger is made outside the failed migration and stays, while nothing that migration
    // created does. Both sqlite_autoindex_ names belong to primary keys, one of the ledger and one
    // of the table made by hand.
    EXPECT_EQ(raw.text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                       "ORDER BY name)"),
              kLedger + ",entries,sqlite_autoindex_" + kLedger + "_1,sqlite_autoindex_entries_1");
    EXPECT_EQ(raw.text("SELECT count(*) FROM " + kLedger), "0");
}

TEST_F(MigrationsTest, AFailedLoadKeepsTheStringUnloadedAndItsMigrationOwed) {
    prepared().exec("CREATE TABLE entries (id TEXT PRIMARY KEY, title TEXT)");
    DatabaseService service(programMigrations(), nullptr, optionsFor(folder.path()));
    const auto first = load(service, kMainDb);
    ASSERT_FALSE(first);
    // After the failed load a query gets the same refusal as for a database that was never loaded.
    EXPECT_EQ(select(service, kMainDb, "SELECT 1").error(),
              "database sqlite:quillary.db not loaded");
    // The migration is still owed: a later load tries it again rather than skip it.
    EXPECT_EQ(load(service, kMainDb).error(), first.error());
}

} // namespace
} // namespace quillary::storage::test
