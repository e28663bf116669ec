#pragma once

#include "storage/JsonFwd.h"
#include "storage/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::storage {

// One result row: an object whose keys are the column names in column order.
using Row = Json;
using Rows = std::vector<Row>;

struct ExecuteResult {
    std::uint64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// The current row of a result, seen in place, for a reader that builds its own records instead
// of rows of JSON values. Valid only during the call it is handed to. Values read as a select
// gives them: `kind` follows the stored value's class, an infinite REAL reads as Null, and TEXT
// that is not valid UTF-8 reads with each bad sequence replaced by U+FFFD (decodeUtf8Lossily).
class RowView {
public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    virtual ~RowView() = default;
    virtual int columns() const = 0;
    virtual std::string_view name(int column) const = 0;
    virtual Kind kind(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string_view text(int column) const = 0;
};
// Called once per row, on the service's own thread.
using RowReader = std::function<void(const RowView&)>;

// One piece of a read split over several connections: its query, its values and the reader of
// its rows (each piece has a reader of its own, called on a thread of its own).
struct ReadPart {
    std::string query;
    Json values = Json::array();
    RowReader read;
};

// Runs a task on the caller's side (its user-interface thread, or a test's manual queue).
// Every answer of the service is handed to the caller through one.
using Executor = std::function<void(std::function<void()>)>;

template <typename T> using Reply = std::function<void(Result<T>)>;

// One statement of an atomic request: an SQL text and the values of its parameters.
struct Statement {
    std::string query;
    Json values = Json::array();
};

enum class MigrationKind { Up, Down };

struct Migration {
    std::int64_t version = 0;
    std::string description;
    std::string sql;
    MigrationKind kind = MigrationKind::Up;
};

// Connection string -> the migrations registered for it.
using MigrationMap = std::map<std::string, std::vector<Migration>>;

} // namespace quillary::storage
