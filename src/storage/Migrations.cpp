/*
 * Brings a SQLite database up to the schema the program expects and records each step in a ledger
 * table inside that database. A run makes sure the ledger exists, refuses to go on if the ledger
 * and the program's list disagree, then applies what is absent in list order. Each migration
 * commits together with its ledger row, so a failed one leaves neither behind. Checksums of the
 * SQL text tie a ledger row to the exact statements that were run.
 */
#include "storage/Migrations.h"

#include "storage/ConnectionPool.h"
#include "storage/Sqlite.h"

#include <chrono>
#include <map>
#include <openssl/evp.h>
#include <sqlite3.h>

namespace quillary::storage {

namespace {

// 45 lines joined by line feeds, 2070 bytes.
constexpr std::string_view kInitialTablesSql =
    "\n"
    "                CREATE TABLE IF NOT EXISTS entries (\n"
    "                    id TEXT PRIMARY KEY,\n"
    "                    title TEXT NOT NULL,\n"
    "                    content TEXT NOT NULL DEFAULT '',\n"
    "                    tags TEXT NOT NULL DEFAULT '[]',\n"
    "                    projectId TEXT,\n"
    "                    columnId TEXT,\n"
    "                    createdAt TEXT NOT NULL,\n"
    "                    updatedAt TEXT NOT NULL,\n"
    "                    pinned INTEGER NOT NULL DEFAULT 0,\n"
    "                    archived INTEGER NOT NULL DEFAULT 0,\n"
    "                    deleted INTEGER NOT NULL DEFAULT 0,\n"
    "                    reminder TEXT,\n"
    "                    color TEXT,\n"
    "                    scheduledDate TEXT\n"
    "                );\n"
    "                \n"
    "                CREATE TABLE IF NOT EXISTS projects (\n"
    "                    id TEXT PRIMARY KEY,\n"
    "                    title TEXT NOT NULL,\n"
    "                    description TEXT NOT NULL DEFAULT '',\n"
    "                    color TEXT NOT NULL DEFAULT '#06b6d4',\n"
    "                    columns TEXT NOT NULL DEFAULT '[]',\n"
    "                    createdAt TEXT NOT NULL,\n"
    "                    updatedAt TEXT NOT NULL,\n"
    "                    pinned INTEGER NOT NULL DEFAULT 0,\n"
    "                    archived INTEGER NOT NULL DEFAULT 0,\n"
    "                    deleted INTEGER NOT NULL DEFAULT 0\n"
    "                );\n"
    "                \n"
    "                CREATE TABLE IF NOT EXISTS crashlog (\n"
    "                    id TEXT PRIMARY KEY,\n"
    "                    timestamp TEXT NOT NULL,\n"
    "                    action TEXT NOT NULL,\n"
    "                    details TEXT NOT NULL,\n"
    "                    level TEXT NOT NULL DEFAULT 'info'\n"
    "                );\n"
    "                \n"
    "                CREATE INDEX IF NOT EXISTS idx_entries_project ON entries(projectId);\n"
    "                CREATE INDEX IF NOT EXISTS idx_entries_column ON entries(columnId);\n"
    "                CREATE INDEX IF NOT EXISTS idx_entries_deleted ON entries(deleted);\n"
    "                CREATE INDEX IF NOT EXISTS idx_entries_archived ON entries(archived);\n"
    "                CREATE INDEX IF NOT EXISTS idx_projects_deleted ON projects(deleted);\n"
    "            ";

// SQLite cannot bind a table name as a parameter, so the name is joined into the SQL text.
std::string ledgerName() {
    return std::string(kLedgerTable);
}

// For failures around the migrations: getting a connection, the ledger's own statements, begin and
// commit. An error in a migration's own SQL goes through migrationFailure, which names the
// version.
Error runFailure(const std::string& error) {
    return Error{"while executing migrations: " + error};
}

Error modifiedFailure(std::int64_t version) {
    return Error{"migration " + std::to_string(version) +
                 " was previously applied but has been modified"};
}

Error migrationFailure(std::int64_t version, const std::string& error) {
    return Error{"while executing migration " + std::to_string(version) + ": " + error};
}

// A statement prepared outside the connection's cache, finalized when it goes.
Result<StatementHandle> prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // Only the first statement in the text is compiled, so this suits the single ledger queries;
    // migration scripts go through execPlain.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        // On failure SQLite leaves the pointer null, and finalizing null does nothing.
        sqlite3_finalize(raw);
        return sqliteError(db);
    }
    return StatementHandle(raw);
}

// Best effort: the failure being reported matters more than this one.
void rollback(sqlite3* db) {
    // SQLite may already have rolled back by itself after a severe error; the statement then
    // fails, and that result is ignored.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Applies one migration in a transaction of its own, or leaves it alone when its ledger row is
// already there. The ledger is read again here because the caller's copy was taken before the
// write lock was held.
Status applyMigration(sqlite3* db, const ResolvedMigration& resolved) {
    const Migration& migration = resolved.migration;
    // Taking the write lock first means a second program starting on the same new file waits
    // here, then finds the migration applied and leaves it be.
    if (auto st = execPlain(db, "BEGIN IMMEDIATE"); !st) {
        return runFailure(st.error());
    }
    auto applied = prepare(db, "SELECT checksum FROM " + ledgerName() + " WHERE version = ?1");
    if (!applied) {
        rollback(db);
        return runFailure(applied.error());
    }
    sqlite3_bind_int64(applied.value().get(), 1, migration.version);
    if (sqlite3_step(applied.value().get()) == SQLITE_ROW) {
        const auto* blob =
            static_cast<const std::uint8_t*>(sqlite3_column_blob(applied.value().get(), 0));
        // Copied out because the pointer belongs to the statement. A zero-length blob comes back
        // as null, which gives an empty range and so an empty checksum.
        const std::vector<std::uint8_t> stored(
            blob, blob + (blob ? sqlite3_column_bytes(applied.value().get(), 0) : 0));
        // Nothing has been written so far; this only ends the transaction and gives up the write
        // lock.
        rollback(db);
        if (stored != resolved.checksum) {
            return modifiedFailure(migration.version);
        }
        return success();
    }
    applied.value().reset();
    const auto started = std::chrono::steady_clock::now();
    // The whole script runs inside the open transaction, so if its third table fails the first two
    // vanish as well. A migration's SQL must therefore not begin or commit a transaction itself.
    if (auto st = execPlain(db, migration.sql.c_str()); !st) {
        rollback(db);
        return migrationFailure(migration.version, st.error());
    }

    // The time is stored as -1 at first, since the duration includes the commit and is not known
    // until that is done.
    auto insert = prepare(db, "INSERT INTO " + ledgerName() +
                                  " (version, description, success, checksum, execution_time) "
                                  "VALUES (?1, ?2, TRUE, ?3, -1)");
    if (!insert) {
        rollback(db);
        return runFailure(insert.error());
    }
    sqlite3_stmt* stmt = insert.value().get();
    sqlite3_bind_int64(stmt, 1, migration.version);
    // SQLITE_STATIC makes SQLite use these bytes without copying them; the migration belongs to
    // the caller and outlives the statement.
    sqlite3_bind_text(stmt, 2, migration.description.data(),
                      static_cast<int>(migration.description.size()), SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 3, resolved.checksum.data(), static_cast<int>(resolved.checksum.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        // Read before the rollback, which would replace the connection's last error.
        const Error error = sqliteError(db);
        rollback(db);
        return runFailure(error.message);
    }
    if (auto st = execPlain(db, "COMMIT"); !st) {
        // A commit that fails because the database is busy leaves the transaction open, and the
        // connection must not go back to the pool in that state.
        rollback(db);
        return runFailure(st.error());
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    auto update =
        prepare(db, "UPDATE " + ledgerName() + " SET execution_time = ?1 WHERE version = ?2");
    // The migration is committed by now, so a failure from here on undoes nothing. The row keeps
    // -1, and a later run still counts the migration as applied, as it compares checksums and not
    // times.
    if (!update) {
        return runFailure(update.error());
    }
    sqlite3_bind_int64(update.value().get(), 1, static_cast<std::int64_t>(elapsed));
    sqlite3_bind_int64(update.value().get(), 2, migration.version);
    if (sqlite3_step(update.value().get()) != SQLITE_DONE) {
        return runFailure(sqliteError(db).message);
    }
    return success();
}

} // namespace

// The text is part of the checksum down to its spaces and line feeds: any edit makes databases
// that already have version 1 fail as modified. Schema changes belong in a new migration.
Migration createInitialTables() {
    return Migration{1, "create_initial_tables", std::string(kInitialTablesSql), MigrationKind::Up};
}

Migration storeCustomTags() {
    return Migration{2, "store_custom_tags",
                     "CREATE TABLE IF NOT EXISTS customtags (\n"
                     "    position INTEGER PRIMARY KEY,\n"
                     "    name TEXT NOT NULL\n"
                     ");\n",
                     MigrationKind::Up};
}

// A new migration goes at the end of the list with an unused version, because the list's order is
// the order of execution.
MigrationMap programMigrations() {
    return MigrationMap{{std::string(kMainDatabase), {createInitialTables(), storeCustomTags()}}};
}

std::vector<std::uint8_t> migrationChecksum(std::string_view sql) {
    // Sized for the largest digest OpenSSL has, then cut to the real length, which is 48 bytes for
    // SHA-384.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_Digest(sql.data(), sql.size(), digest.data(), &size, EVP_sha384(), nullptr);
    digest.resize(size);
    return digest;
}

std::vector<ResolvedMigration> resolveMigrations(const std::vector<Migration>& list) {
    std::vector<ResolvedMigration> resolved;
    for (const Migration& migration : list) {
        // Other kinds are dropped here, so they are neither run nor counted as known versions.
        if (migration.kind == MigrationKind::Up) {
            resolved.push_back({migration, migrationChecksum(migration.sql)});
        }
    }
    return resolved;
}

// Uses one connection throughout, since a transaction belongs to the connection that began it.
// Stops at the first failure; migrations committed before it stay, and the next run carries on
// after them.
Status runMigrations(ConnectionPool& pool, const std::vector<ResolvedMigration>& migrations) {
    auto lease = pool.acquire();
    if (!lease) {
        return runFailure(lease.error());
    }
    sqlite3* db = lease.value()->handle();

    const std::string createLedger = "CREATE TABLE IF NOT EXISTS " + ledgerName() +
                                     " (\n"
                                     "    version BIGINT PRIMARY KEY,\n"
                                     "    description TEXT NOT NULL,\n"
                                     "    installed_on TIMESTAMP NOT NULL DEFAULT "
                                     "CURRENT_TIMESTAMP,\n"
                                     "    success BOOLEAN NOT NULL,\n"
                                     "    checksum BLOB NOT NULL,\n"
                                     "    execution_time BIGINT NOT NULL\n"
                                     ")";
    if (auto st = execPlain(db, createLedger.c_str()); !st) {
        return runFailure(st.error());
    }

    // A row marked unsuccessful blocks the whole run before anything is applied. The rows written
    // by applyMigration are marked TRUE from the start.
    auto halfDone = prepare(db, "SELECT version FROM " + ledgerName() +
                                    " WHERE success = false ORDER BY version LIMIT 1");
    if (!halfDone) {
        return runFailure(halfDone.error());
    }
    if (const int rc = sqlite3_step(halfDone.value().get()); rc == SQLITE_ROW) {
        const auto version = sqlite3_column_int64(halfDone.value().get(), 0);
        return Error{"migration " + std::to_string(version) +
                     " is partially applied; fix it and remove its row from the " + ledgerName() +
                     " table"};
    } else if (rc != SQLITE_DONE) {
        return runFailure(sqliteError(db).message);
    }

    auto applied =
        prepare(db, "SELECT version, checksum FROM " + ledgerName() + " ORDER BY version");
    if (!applied) {
        return runFailure(applied.error());
    }
    std::map<std::int64_t, std::vector<std::uint8_t>> ledger;
    int rc;
    // The last code is kept after the loop to tell the end of the rows from a read error, which
    // would otherwise pass for a shorter ledger.
    while ((rc = sqlite3_step(applied.value().get())) == SQLITE_ROW) {
        sqlite3_stmt* row = applied.value().get();
        // The blob is fetched before its size, the order SQLite advises, so that the size fits the
        // data returned.
        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 1));
        const int size = sqlite3_column_bytes(row, 1);
        ledger.emplace(sqlite3_column_int64(row, 0),
                       std::vector<std::uint8_t>(blob, blob + (blob ? size : 0)));
    }
    if (rc != SQLITE_DONE) {
        return runFailure(sqliteError(db).message);
    }

    // Each applied version must still be in the program's list. With 1 and 2 in the ledger and
    // only 1 in the list, the run is refused for version 2, which keeps an older program off a
    // newer schema.
    for (const auto& [version, checksum] : ledger) {
        bool known = false;
        for (const auto& resolved : migrations) {
            known = known || resolved.migration.version == version;
        }
        if (!known) {
            return Error{"migration " + std::to_string(version) +
                         " was previously applied but is missing in the resolved migrations"};
        }
    }

    // On a new file the ledger is empty and versions 1 and 2 are both applied; on the next start
    // both are found with equal checksums and skipped. The map is not updated along the way, so a
    // version listed twice is caught by the lookup in applyMigration.
    for (const auto& resolved : migrations) {
        const auto found = ledger.find(resolved.migration.version);
        if (found != ledger.end()) {
            if (found->second != resolved.checksum) {
                return modifiedFailure(resolved.migration.version);
            }
            continue;
        }
        if (auto st = applyMigration(db, resolved); !st) {
            return st;
        }
    }
    return success();
}

} // namespace quillary::storage
