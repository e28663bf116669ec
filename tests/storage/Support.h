#pragma once

// Shared pieces of the storage tests: temporary folders, a raw SQLite handle for preparing and
// inspecting files behind the service's back, and blocking wrappers around the service.

#include "storage/DatabaseService.h"

#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace quillary::storage::test {

// The database the service tests open, by its connection string.
inline const std::string kDb = "sqlite:test.db";
// Keeps the worker busy for a moment, so that what is queued behind it runs as one batch.
inline const std::string kSlowSelect =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
    "WHERE x < 300000) SELECT count(*) FROM c";

class TempFolder final {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillary-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A plain connection to a file, for setting up fixtures and reading what the service left.
class RawDb final {
public:
    explicit RawDb(const std::filesystem::path& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql);
        }
    }

    // The first column of the first row as text ("" when there is no row, "NULL" for NULL).
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        std::string result;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* value = sqlite3_column_text(stmt, 0);
            result = value ? reinterpret_cast<const char*>(value) : "NULL";
        }
        sqlite3_finalize(stmt);
        return result;
    }

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Collects answers until the test runs them, as an event loop would.
class ManualExecutor final {
public:
    void operator()(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    std::size_t runAll() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) {
            task();
        }
        return tasks.size();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

inline DatabaseService::Options optionsFor(const std::filesystem::path& folder) {
    DatabaseService::Options options;
    options.dataFolder = [folder]() -> Result<std::filesystem::path> { return folder; };
    return options;
}

// Blocking wrappers: the service answers on its own threads (no executor), the test waits.
template <typename T, typename Call> Result<T> await(Call&& call) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    call([promise](Result<T> result) { promise->set_value(std::move(result)); });
    return future.get();
}

inline Result<std::string> load(DatabaseService& service, const std::string& db) {
    return await<std::string>([&](Reply<std::string> reply) { service.load(db, reply); });
}
inline Result<ExecuteResult> execute(DatabaseService& service, const std::string& db,
                                     const std::string& query, Json values = Json::array()) {
    return await<ExecuteResult>(
        [&](Reply<ExecuteResult> reply) { service.execute(db, query, values, reply); });
}
inline Result<Rows> select(DatabaseService& service, const std::string& db,
                           const std::string& query, Json values = Json::array()) {
    return await<Rows>([&](Reply<Rows> reply) { service.select(db, query, values, reply); });
}
inline Result<bool> close(DatabaseService& service, std::optional<std::string> db) {
    return await<bool>([&](Reply<bool> reply) { service.close(db, reply); });
}

} // namespace quillary::storage::test
