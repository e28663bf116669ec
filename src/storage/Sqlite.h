#pragma once

#include "storage/Result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct sqlite3;
struct sqlite3_stmt;

namespace quillary::storage {

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens the file with `flags` (UTF-8 name, extended result codes, SQLite's busy handler waiting
// up to `busyTimeout`), or says why it could not.
Result<SqliteHandle> openHandle(const std::filesystem::path& path, int flags,
                                std::chrono::milliseconds busyTimeout);
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The message of SQLite's last error on `db`, in the service's wording.
Error sqliteError(sqlite3* db);

// Runs a text of statements that take no parameters and return nothing worth keeping.
Status execPlain(sqlite3* db, const char* sql);

// Creates a new database file: write-ahead log and foreign keys switched on, then closed.
Status createDatabaseFile(const std::filesystem::path& path);

// One open SQLite connection with its cache of prepared statements.
// Owned and used by one thread at a time; nothing here locks.
class Connection final {
public:
    static constexpr std::size_t kStatementCacheSize = 100;
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};
    using Clock = std::chrono::steady_clock;

    static Result<std::unique_ptr<Connection>>
    open(const std::filesystem::path& path, std::chrono::milliseconds busyTimeout = kBusyTimeout);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const { return m_db.get(); }

    // The next statement of `text` from `offset` on. On success `statement` is null when only
    // white space and comments remain; `consumed` is how many bytes the statement took.
    // The statement is owned by the connection's cache; hand it back with `finish` when done.
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        std::size_t consumed = 0;
    };
    Result<Prepared> prepareNext(std::string_view text, std::size_t offset);
    void finish(sqlite3_stmt* statement);

    // A cheap round trip through the engine; false when the connection no longer answers.
    bool ping();

    Clock::time_point openedAt() const { return m_openedAt; }
    Clock::time_point lastUsed() const { return m_lastUsed; }
    void touch() { m_lastUsed = Clock::now(); }

private:
    explicit Connection(SqliteHandle db);

    struct CachedStatement {
        StatementHandle statement;
        std::size_t consumed = 0;
        std::list<std::string>::iterator lru;
    };

    SqliteHandle m_db;
    // Keyed by the text from the statement's start to the end of the request, so a statement
    // is found again without parsing; texts longer than the limit are prepared every time.
    std::unordered_map<std::string, CachedStatement> m_cache;
    std::list<std::string> m_lru; // most recently used first
    std::unordered_set<sqlite3_stmt*> m_uncached;
    Clock::time_point m_openedAt;
    Clock::time_point m_lastUsed;
};

} // namespace quillary::storage
