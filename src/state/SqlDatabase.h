#pragma once

#include "storage/DatabaseService.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillary::state {

// The interface's handle on one loaded connection string. Each call sends one request; its
// answer arrives later through the service's executor (the interface thread).
class SqlDatabase final {
public:
    template <typename T> using Done = std::function<void(storage::Result<T>)>;

    // `opened`, when given, gets the handle on the opening thread as soon as the database is
    // open: what it sends goes out without waiting for the interface thread to take `done`.
    static void load(storage::DatabaseService& service, const std::string& db,
                     Done<SqlDatabase> done, std::function<void(const SqlDatabase&)> opened = {});

    void execute(std::string query, storage::Json values = storage::Json::array(),
                 Done<storage::ExecuteResult> done = {}) const;
    // Sends the statements as one atomic request: one transaction of their own, in order with
    // this handle's other requests. `done` holds one callback (which may be empty) per
    // statement, or none; each is called after the commit or the rollback.
    void executeAll(std::vector<storage::DatabaseService::Statement> statements,
                    std::vector<Done<storage::ExecuteResult>> done = {}) const;
    void select(std::string query, storage::Json values, Done<storage::Rows> done) const;
    // Rows go to `read` on the service's thread as they are stepped; `done` gets their number.
    void selectEach(std::string query, storage::Json values, storage::RowReader read,
                    Done<std::size_t> done) const;
    // A read in pieces that run side by side, each with its own reader (on a thread of its own),
    // divided at the value `split` finds; `done` gets the number of rows of all of them.
    void selectEachParts(std::string split, std::vector<storage::ReadPart> parts,
                         Done<std::size_t> done) const;
    // Closes `db` (not this handle's own string), or every open database when none is named.
    void close(std::optional<std::string> db, Done<bool> done = {}) const;

    const std::string& connection() const { return m_db; }

private:
    SqlDatabase(storage::DatabaseService& service, std::string db)
        : m_service(&service)
        , m_db(std::move(db)) {}

    storage::DatabaseService* m_service;
    std::string m_db;
};

} // namespace quillary::state
