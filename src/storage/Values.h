#pragma once

#include "storage/Types.h"

#include <string_view>

struct sqlite3_stmt;

namespace quillary::storage {

// Binds the parameters of one statement from `values`.
// "$N" and "?N" take value N; a bare "?" takes the value after the one the previous bare "?"
// took (`bareCursor` carries that count across the statements of one text); a value beyond the
// end of the list leaves its parameter NULL. Named forms (":a", "@a", "$a") are refused.
// Numbers are bound as REAL, booleans as the texts "true"/"false", arrays and objects as their
// compact JSON text.
Status bindParameters(sqlite3_stmt* statement, const Json& values, std::size_t& bareCursor);

// Reads the current row of `statement` into an object keyed by column name, in column order.
// A name that repeats keeps the place of its first column and the value of its last.
class RowDecoder final {
public:
    explicit RowDecoder(sqlite3_stmt* statement);
    Row decode() const;

private:
    sqlite3_stmt* m_statement;
    std::vector<std::string> m_names;
    bool m_namesUnique = true;
};

// The current row of a stepped statement, read in place.
class StatementRow final : public RowView {
public:
    explicit StatementRow(sqlite3_stmt* statement);
    int columns() const override { return static_cast<int>(m_names.size()); }
    std::string_view name(int column) const override {
        return m_names[static_cast<std::size_t>(column)];
    }
    Kind kind(int column) const override;
    std::int64_t integer(int column) const override;
    double real(int column) const override;
    std::string_view text(int column) const override;

private:
    sqlite3_stmt* m_statement;
    std::vector<std::string> m_names;
    // A column's text repaired as UTF-8, when it was not: what text() hands out for it.
    mutable std::vector<std::string> m_repaired;
};

} // namespace quillary::storage
