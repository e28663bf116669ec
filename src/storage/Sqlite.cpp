/*
 * Opens SQLite databases and keeps prepared statements for reuse. Both ways of opening a file go
 * through one helper, which sets the busy timeout and the file layer. A connection then hands out
 * statements one at a time: the caller prepares at an offset, steps the statement, gives it back,
 * and moves on by the consumed byte count. Statements from short texts stay in a
 * least-recently-used cache, while those from long texts live only until they are given back.
 */
#include "storage/Sqlite.h"

#include "storage/Messages.h"
#include "storage/ReadAhead.h"

#include <sqlite3.h>

namespace quillary::storage {

namespace {

// Measured on the text still to be run, not the whole request: the last statements of a long
// script are cached once 16384 bytes or fewer remain.
constexpr std::size_t kLongestCachedText = 16 * 1024;

// The flags every connection is opened with; the creating connection adds SQLITE_OPEN_CREATE.
constexpr int kOpenFlags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE |
                           SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;

} // namespace

Result<SqliteHandle> openHandle(const std::filesystem::path& path, int flags,
                                std::chrono::milliseconds busyTimeout) {
    // SQLite takes file names as UTF-8 on every platform.
    const auto utf8 = path.u8string();
    const std::string file(utf8.begin(), utf8.end());
    sqlite3* raw = nullptr;
    // A null name from readAheadVfs makes SQLite use its default file layer, so opening still
    // works without read-ahead.
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, readAheadVfs());
    // Owned before the result is checked, because SQLite usually hands out a handle even when
    // opening fails, and it must be closed.
    SqliteHandle db(raw);
    if (rc != SQLITE_OK) {
        if (!db) {
            return Error{messages::database(rc, sqlite3_errstr(rc)), rc};
        }
        return sqliteError(db.get());
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // SQLite's own busy handler: a lock held elsewhere is retried until the timeout, then the
    // statement fails with SQLITE_BUSY and its message. Nothing above it retries again.
    sqlite3_busy_timeout(db.get(), static_cast<int>(busyTimeout.count()));
    return db;
}

// With statements still unfinalized, sqlite3_close_v2 puts the real close off instead of failing.
void SqliteCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

// Call it before anything else uses `db`, since a later call can replace the stored error.
Error sqliteError(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    return Error{messages::database(code, sqlite3_errmsg(db)), code};
}

Status execPlain(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return sqliteError(db);
    }
    return success();
}

Status createDatabaseFile(const std::filesystem::path& path) {
    auto db = openHandle(path, kOpenFlags | SQLITE_OPEN_CREATE, Connection::kBusyTimeout);
    if (!db) {
        return std::move(db).takeError();
    }
    // WAL mode is recorded in the file and so holds for later connections; foreign_keys belongs to
    // one connection, which is why Connection::open sets it again.
    return execPlain(db.value().get(), "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; ");
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& path,
                                                     std::chrono::milliseconds busyTimeout) {
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    auto db = openHandle(path, kOpenFlags, busyTimeout);
    if (!db) {
        return std::move(db).takeError();
    }
    if (auto st = execPlain(db.value().get(), "PRAGMA foreign_keys = ON; "); !st) {
        return std::move(st).takeError();
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Connection>(new Connection(std::move(db).value()));
}

Connection::Connection(SqliteHandle db)
    : m_db(std::move(db))
    , m_openedAt(Clock::now())
    , m_lastUsed(m_openedAt) {
}

Connection::~Connection() {
    // Every statement is finalized before the handle closes, or the file would stay open.
    m_cache.clear();
    for (sqlite3_stmt* statement : m_uncached) {
        sqlite3_finalize(statement);
    }
}

// For "SELECT 1; SELECT 2" the first key is the whole text with 9 bytes consumed, and the second
// is " SELECT 2" from offset 9. The same text gives the same statement, so finish one use before
// preparing it again.
Result<Connection::Prepared> Connection::prepareNext(std::string_view text, std::size_t offset) {
    const std::string_view rest = text.substr(offset);
    const bool cacheable = rest.size() <= kLongestCachedText;
    if (cacheable) {
        if (auto it = m_cache.find(std::string(rest)); it != m_cache.end()) {
            // Splicing moves the list node without invalidating the iterator kept in the cache
            // entry.
            m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
            return Prepared{it->second.statement.get(), it->second.consumed};
        }
    }

    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a NUL.
    const int rc = sqlite3_prepare_v3(m_db.get(), rest.data(), static_cast<int>(rest.size()),
                                      cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &raw, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        return sqliteError(m_db.get());
    }
    const auto consumed = static_cast<std::size_t>(tail - rest.data());
    if (!raw) {
        return Prepared{nullptr, consumed};
    }
    if (!cacheable) {
        m_uncached.insert(raw);
        return Prepared{raw, consumed};
    }
    if (m_cache.size() >= kStatementCacheSize) {
        // The map entry goes first, as its key is looked up through the list's last string;
        // erasing it also finalizes the statement.
        m_cache.erase(m_lru.back());
        m_lru.pop_back();
    }
    m_lru.emplace_front(rest);
    m_cache.emplace(m_lru.front(), CachedStatement{StatementHandle(raw), consumed, m_lru.begin()});
    return Prepared{raw, consumed};
}

void Connection::finish(sqlite3_stmt* statement) {
    if (!statement) {
        return;
    }
    // Membership in m_uncached decides the statement's fate: finalized here, or reset and kept for
    // the next use.
    if (m_uncached.erase(statement) > 0) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    // sqlite3_reset leaves bound values in place, so they are cleared separately or the next run
    // could see them.
    sqlite3_clear_bindings(statement);
}

bool Connection::ping() {
    auto prepared = prepareNext("SELECT 1", 0);
    if (!prepared || !prepared.value().statement) {
        return false;
    }
    const int rc = sqlite3_step(prepared.value().statement);
    // Given back whatever the step returned, so the cached statement is ready for the next ping.
    finish(prepared.value().statement);
    return rc == SQLITE_ROW;
}

} // namespace quillary::storage
