#pragma once

#include <cstddef>
#include <initializer_list>
#include <sqlite3.h>

namespace quillary::bench {

// The yardstick for a start-up load: the same three selects through the SQLite C API on a
// read-only connection, stepping every column of every row and nothing more. Returns the bytes
// of text seen plus the numbers (so that nothing can be skipped).
inline std::size_t plainRead(const char* file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr);
    std::size_t bytes = 0;
    for (const char* sql : {"SELECT * FROM entries", "SELECT * FROM projects",
                            "SELECT * FROM crashlog ORDER BY timestamp DESC LIMIT 500"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                } else {
                    bytes += static_cast<std::size_t>(sqlite3_column_int64(stmt, c));
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return bytes;
}

} // namespace quillary::bench
