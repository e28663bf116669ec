#pragma once

#include "storage/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillary::storage {

// Values exchanged with the caller keep the order of their keys (a row's columns stay in order).
using Json = nlohmann::ordered_json;

// One result row: an object whose keys are the column names in column order.
using Row = Json;
using Rows = std::vector<Row>;

struct ExecuteResult {
    std::uint64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// Runs a task on the caller's side (its user-interface thread, or a test's manual queue).
// Every answer of the service is handed to the caller through one.
using Executor = std::function<void(std::function<void()>)>;

template <typename T> using Reply = std::function<void(Result<T>)>;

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
