/*
 * Carries values between JSON and SQLite: values from a JSON list go into a statement's parameters
 * before it is stepped, and the columns of its current row come back out afterwards. Binding first
 * decides which list value each parameter takes, then binds it by its JSON type. A row can be read
 * either as a JSON object that owns its data or in place, through a view whose text may point into
 * SQLite's memory. Both readers copy the column names once, when they are built, and keep using
 * the statement, so it must outlive them.
 */
#include "storage/Values.h"

#include "storage/Messages.h"
#include "storage/SqlText.h"
#include "storage/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <unordered_set>

namespace quillary::storage {

namespace {

// Value N of the list, counted from 1, or null when the list has no such value.
const Json* valueAt(const Json& values, std::size_t n) {
    // Zero does occur: "$0" is a legal parameter name, and parseIndex gives 0 for an oversized
    // number. Both become null here, as does any number when `values` is not an array.
    if (n == 0 || !values.is_array() || n > values.size()) {
        return nullptr;
    }
    return &values[n - 1];
}

bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Expects digits only, which allDigits checks for named parameters; "12" builds up as 1, then 1 *
// 10 + 2.
std::size_t parseIndex(std::string_view digits) {
    std::size_t n = 0;
    for (const char c : digits) {
        // Tested before the multiplication, so n never passes 10,000,000,009 and cannot wrap a
        // 64-bit size_t.
        if (n > 1'000'000'000) {
            return 0; // far beyond any list: stays NULL
        }
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// Where the bare "?" parameters of a statement stand. SQLite gives a bare "?" the highest
// number so far plus one, and leaves it unnamed, as it leaves the unused numbers below a "?N";
// so the text is walked the way SQLite numbers it. `ordinal[i]` is 1 for the index of the first
// bare "?", 2 for the second, and 0 for an index no bare "?" stands at.
struct BareParameters {
    // Indexed by SQLite's parameter number, which starts at 1, so slot 0 stays unused and the size
    // is the parameter count plus one.
    std::vector<std::size_t> ordinal;
    std::size_t count = 0;
};

// For "?, ?5, ?" the walk gives the first "?" number 1, raises the highest to 5, and gives the
// last "?" number 6. So ordinal[1] is 1, ordinal[6] is 2, count is 2, and slots 2 to 5 stay 0.
BareParameters bareParameters(sqlite3_stmt* statement) {
    BareParameters bare;
    bare.ordinal.assign(static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) + 1, 0);
    std::unordered_set<std::string_view> names;
    std::size_t highest = 0;
    scanSql(sqlite3_sql(statement), [&](SqlToken kind, std::string_view text) {
        if (kind != SqlToken::Parameter) {
            return;
        }
        if (text == "?") {
            ++highest;
            ++bare.count;
            // The size check keeps the write inside the vector should the walk ever count higher
            // than SQLite did.
            if (highest < bare.ordinal.size() && bare.ordinal[highest] == 0) {
                bare.ordinal[highest] = bare.count;
            }
        } else if (text[0] == '?') {
            // The maximum matters when numbers fall: a "?2" after a "?5" must not lower the
            // highest, or the next bare "?" would get a number already passed.
            highest = std::max(highest, parseIndex(text.substr(1)));
        } else if (names.insert(text).second) {
            // Only the first appearance of a name takes a number. In "$1, ?, $1, ?" the bare ones
            // are therefore 2 and 3.
            ++highest;
        }
    });
    return bare;
}

// Gives SQLite's result code for bindParameters to check. The index is SQLite's own parameter
// number, not the position in the value list.
int bindValue(sqlite3_stmt* statement, int index, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return sqlite3_bind_null(statement, index);
    case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // The values outlive the step, and bindings are cleared before the statement is reused.
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
    }
    case Json::value_t::boolean:
        // String literals live as long as the program, so SQLite need not copy them.
        return sqlite3_bind_text(statement, index, value.get<bool>() ? "true" : "false", -1,
                                 SQLITE_STATIC);
    case Json::value_t::number_integer:
        // A double holds whole numbers exactly only up to 2^53: 9007199254740993 is bound as
        // 9007199254740992.
        return sqlite3_bind_double(statement, index,
                                   static_cast<double>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        return sqlite3_bind_double(statement, index,
                                   static_cast<double>(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return sqlite3_bind_double(statement, index, value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: {
        // Bytes that are not valid UTF-8 are replaced; the default handler would throw. The text
        // is a local, so SQLITE_TRANSIENT makes SQLite copy it before it is destroyed.
        const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
    return SQLITE_OK;
}

// The type is asked first and each branch reads the column in that same type, because a converting
// read would leave the reported type undefined.
Json decodeColumn(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Json(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(statement, column);
        // JSON has no infinity, so a stored value such as 9e999 comes out as null.
        return std::isfinite(value) ? Json(value) : Json(nullptr);
    }
    case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form
        // just produced.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string_view text(
            data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        return Json(repairedUtf8(text));
    }
    case SQLITE_BLOB: {
        const auto* data =
            static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        // A blob becomes a list of byte values: X'01FF' reads as [1, 255]. For an empty blob
        // SQLite gives a null pointer, which the loop never touches.
        Json bytes = Json::array();
        bytes.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint64_t>(data[i]));
        }
        return bytes;
    }
    default:
        return Json(nullptr);
    }
}

} // namespace

// Stops at the first parameter it cannot bind and leaves the earlier ones bound. By then
// `bareCursor` has already moved past this statement's bare parameters.
Status bindParameters(sqlite3_stmt* statement, const Json& values, std::size_t& bareCursor) {
    const int count = sqlite3_bind_parameter_count(statement);
    if (count == 0) {
        return success();
    }
    // Only a text with a "?" can hold a bare one; the program's own statements use "$N".
    const char* sql = sqlite3_sql(statement);
    const BareParameters bare =
        std::strchr(sql, '?') ? bareParameters(statement) : BareParameters{};
    // The starting count is kept before the cursor moves on. If one statement has two bare "?",
    // the cursor goes from 0 to 2, and the first "?" of the next statement takes value 2 + 1 = 3.
    const std::size_t firstBare = bareCursor;
    bareCursor += bare.count;

    for (int index = 1; index <= count; ++index) {
        const char* rawName = sqlite3_bind_parameter_name(statement, index);
        std::size_t n = 0;
        if (!rawName) {
            const std::size_t ordinal =
                bare.ordinal.empty() ? 0 : bare.ordinal[static_cast<std::size_t>(index)];
            if (ordinal == 0) {
                continue; // a number no parameter uses
            }
            n = firstBare + ordinal;
        } else {
            const std::string_view name(rawName);
            const std::string_view rest = name.substr(1);
            if ((name[0] == '?' || name[0] == '$') && allDigits(rest)) {
                // The value is chosen by the written number, not by SQLite's index: a lone "$3"
                // has index 1 but takes value 3.
                n = parseIndex(rest);
            } else if (name[0] == '$') {
                return Error{messages::protocol("non-integer parameter names are not supported: " +
                                                std::string(name))};
            } else {
                return Error{
                    messages::protocol("unsupported SQL parameter format: " + std::string(name))};
            }
        }
        const Json* value = valueAt(values, n);
        if (!value) {
            // This counts on earlier bindings having been cleared, since resetting a statement
            // keeps them.
            continue; // stays NULL
        }
        if (bindValue(statement, index, *value) != SQLITE_OK) {
            sqlite3* db = sqlite3_db_handle(statement);
            // The code and message belong to the connection's latest call, so they are read before
            // anything else uses it.
            const int code = sqlite3_extended_errcode(db);
            return Error{messages::database(code, sqlite3_errmsg(db)), code};
        }
    }
    return success();
}

// Names are copied because SQLite's pointers to them do not last. Repeats are looked for in a
// second loop, once m_names is full, because `seen` holds views into its strings.
RowDecoder::RowDecoder(sqlite3_stmt* statement)
    : m_statement(statement) {
    const int count = sqlite3_column_count(statement);
    m_names.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string_view> seen;
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        m_names.emplace_back(name ? name : "");
    }
    for (const auto& name : m_names) {
        if (!seen.insert(name).second) {
            m_namesUnique = false;
        }
    }
}

Row RowDecoder::decode() const {
    Row row = Json::object();
    auto& object = row.get_ref<Json::object_t&>();
    const int count = static_cast<int>(m_names.size());
    if (m_namesUnique) {
        // Names known to be distinct: append in order without looking each one up.
        using Base = Json::object_t::Container;
        // Going through the base container skips the object's own check for an existing key, so a
        // repeated name would end up in the row twice. That is why this path needs m_namesUnique.
        static_cast<Base&>(object).reserve(m_names.size());
        for (int i = 0; i < count; ++i) {
            static_cast<Base&>(object).emplace_back(m_names[static_cast<std::size_t>(i)],
                                                    decodeColumn(m_statement, i));
        }
        return row;
    }
    for (int i = 0; i < count; ++i) {
        // Columns a, b, a holding 1, 2, 3 give {"a": 3, "b": 2}.
        object[m_names[static_cast<std::size_t>(i)]] = decodeColumn(m_statement, i);
    }
    return row;
}

StatementRow::StatementRow(sqlite3_stmt* statement)
    : m_statement(statement) {
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        m_names.emplace_back(name ? name : "");
    }
    // Sized once and never grown, so the strings that text() hands out views of do not move.
    m_repaired.resize(m_names.size());
}

RowView::Kind StatementRow::kind(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        // An infinite REAL counts as Null, in step with what decodeColumn gives for it.
        return std::isfinite(sqlite3_column_double(m_statement, column)) ? Kind::Real : Kind::Null;
    case SQLITE_TEXT:
        return Kind::Text;
    case SQLITE_BLOB:
        return Kind::Blob;
    default:
        return Kind::Null;
    }
}

// No type check is made here: SQLite converts, so NULL reads as 0 and the text "12abc" as 12. Ask
// kind() first.
std::int64_t StatementRow::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double StatementRow::real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

std::string_view StatementRow::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const std::string_view stored(
        data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    // Valid text is handed out without a copy, so the view ends when the statement is stepped,
    // reset or finalized.
    if (isValidUtf8(stored)) {
        return stored;
    }
    // Kept when it is the same, so that a text asked for again leaves the first answer valid.
    std::string& repaired = m_repaired[static_cast<std::size_t>(column)];
    // Each column has one slot, so repairing a different text in a later row replaces what an
    // earlier view pointed to.
    if (std::string decoded = decodeUtf8Lossily(stored); decoded != repaired) {
        repaired = std::move(decoded);
    }
    return repaired;
}

} // namespace quillary::storage
