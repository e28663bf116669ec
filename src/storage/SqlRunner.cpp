#include "storage/SqlRunner.h"

#include "storage/Messages.h"
#include "storage/Sqlite.h"
#include "storage/Values.h"

#include <optional>
#include <sqlite3.h>

namespace quillary::storage {

namespace {

// Hands the statement back to the connection's cache however the step ends.
class StatementLease final {
public:
    StatementLease(Connection& connection, sqlite3_stmt* statement)
        : m_connection(connection)
        , m_statement(statement) {}
    ~StatementLease() { m_connection.finish(m_statement); }
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;

private:
    Connection& m_connection;
    sqlite3_stmt* m_statement;
};

// Calls `onStatement(statement)` for each prepared, bound statement of the text, in order.
template <typename OnStatement>
Status forEachStatement(Connection& connection, std::string_view query, const Json& values,
                        OnStatement&& onStatement) {
    std::size_t offset = 0;
    std::size_t bareCursor = 0;
    while (offset < query.size()) {
        auto prepared = connection.prepareNext(query, offset);
        if (!prepared) {
            return std::move(prepared).takeError();
        }
        offset += prepared.value().consumed;
        sqlite3_stmt* statement = prepared.value().statement;
        if (!statement) {
            if (prepared.value().consumed == 0) {
                // SQLite stops reading at a NUL: the rest of the text would silently not run.
                return Error{messages::protocol("the query text holds a NUL character")};
            }
            continue;
        }
        StatementLease lease(connection, statement);
        if (auto bound = bindParameters(statement, values, bareCursor); !bound) {
            return bound;
        }
        if (auto st = onStatement(statement); !st) {
            return st;
        }
    }
    return success();
}

} // namespace

Result<ExecuteResult> runExecute(Connection& connection, std::string_view query,
                                 const Json& values) {
    sqlite3* db = connection.handle();
    ExecuteResult result;
    auto st = forEachStatement(connection, query, values, [&](sqlite3_stmt* statement) -> Status {
        const auto totalBefore = sqlite3_total_changes64(db);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            return sqliteError(db);
        }
        // sqlite3_changes keeps the count of the last INSERT/UPDATE/DELETE, so count it only
        // when this statement changed something.
        if (sqlite3_total_changes64(db) != totalBefore) {
            result.rowsAffected += static_cast<std::uint64_t>(sqlite3_changes64(db));
        }
        return success();
    });
    connection.touch();
    if (!st) {
        return std::move(st).takeError();
    }
    result.lastInsertId = sqlite3_last_insert_rowid(db);
    return result;
}

namespace {

// Steps every statement of the text to its end, handing each row to `onRow` through a `View`
// (built from the statement after its first step: a cached statement is prepared again inside
// that step when the schema has changed since, and its column names with it).
template <typename View, typename OnRow>
Status readRows(Connection& connection, std::string_view query, const Json& values, OnRow&& onRow) {
    sqlite3* db = connection.handle();
    auto st = forEachStatement(connection, query, values, [&](sqlite3_stmt* statement) -> Status {
        std::optional<View> view;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!view) {
                view.emplace(statement);
            }
            onRow(*view);
        }
        if (rc != SQLITE_DONE) {
            return sqliteError(db);
        }
        return success();
    });
    connection.touch();
    return st;
}

} // namespace

Result<Rows> runSelect(Connection& connection, std::string_view query, const Json& values) {
    Rows rows;
    auto st = readRows<RowDecoder>(connection, query, values, [&](const RowDecoder& decoder) {
        rows.push_back(decoder.decode());
    });
    if (!st) {
        return std::move(st).takeError();
    }
    return rows;
}

Result<std::size_t> runSelectEach(Connection& connection, std::string_view query,
                                  const Json& values, const RowReader& read) {
    std::size_t count = 0;
    auto st = readRows<StatementRow>(connection, query, values, [&](const StatementRow& row) {
        read(row);
        ++count;
    });
    if (!st) {
        return std::move(st).takeError();
    }
    return count;
}

} // namespace quillary::storage
