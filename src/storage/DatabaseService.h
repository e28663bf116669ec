#pragma once

#include "storage/ConnectionPool.h"
#include "storage/Types.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillary::storage {

class OpenDatabase;

// Owns the program's SQLite data files and runs SQL for the user interface.
//
// Every call returns at once; its answer (the result or one message text) is handed to the
// executor given at construction. Requests for one connection string take effect in the order
// the calls were made. Thread-safe; the destructor closes every database and waits for it.
class DatabaseService final {
public:
    struct Options {
        // Where relative file names of connection strings land.
        std::function<Result<std::filesystem::path>()> dataFolder;
        PoolSettings pool;
        // The most requests one transaction gathers.
        std::size_t maxBatch = 2048;
    };
    // One statement of an atomic request (executeAll).
    using Statement = storage::Statement;

    DatabaseService(MigrationMap migrations, Executor answers);
    DatabaseService(MigrationMap migrations, Executor answers, Options options);
    ~DatabaseService();
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    // Opens the file of `db` (creating folder and file when missing), applies the migrations
    // registered for it, and answers with `db`. Once the database is open and that answer is
    // on its way, `opened` (when given) is called with `db` on the opening thread: requests it
    // sends go out at once rather than after the answer has been taken, and their answers come
    // after it.
    void load(std::string db, Reply<std::string> reply,
              std::function<void(const std::string&)> opened = {});
    void execute(const std::string& db, std::string query, Json values, Reply<ExecuteResult> reply);
    void select(const std::string& db, std::string query, Json values, Reply<Rows> reply);
    // As select, but each row goes to `read` (on the service's thread) as it is stepped, and
    // the answer is the number of rows: for callers that build their own records from many rows.
    void selectEach(const std::string& db, std::string query, Json values, RowReader read,
                    Reply<std::size_t> reply);
    // As selectEach, for a read in pieces that cover different rows: the pieces run at the same
    // time, each on a connection and thread of its own while the pool has one to spare, each
    // handing its rows to its own reader; the answer is the number of rows of all of them (or
    // the first failure). A large read on a machine of several cores takes a fraction of the
    // time. `split`, when not empty, runs first: the first value of its first row (null when it
    // has none) becomes $1 of every piece, so that all of them divide the rows at one value.
    void selectEachParts(const std::string& db, std::string split, std::vector<ReadPart> parts,
                         Reply<std::size_t> reply);
    // Runs `statements` in order in one transaction of their own, ordered with the other
    // requests for `db` as the calls were made. `replies` holds one reply (which may be empty)
    // per statement, or none at all; they are answered after the commit or the rollback. A
    // statement that fails on its own (a constraint) is answered with its failure while the
    // others commit; a failure that ends the transaction (busy past the busy timeout, a full
    // disk, I/O), or a failed begin or commit, stores nothing and answers every reply with it.
    void executeAll(const std::string& db, std::vector<Statement> statements,
                    std::vector<Reply<ExecuteResult>> replies);
    // Closes `db`, or every open database when none is named; answers true.
    void close(std::optional<std::string> db, Reply<bool> reply);

    // The host's exit step: waits for loads under way, then closes every database after the
    // requests already made, and returns when all is on disk. Later calls find them closed.
    void shutdown();

private:
    Result<std::string> open(const std::string& db);
    // Hands a request to the open database of `db`, or refuses it through `reply`.
    template <typename T, typename Queue>
    void submit(const std::string& db, Reply<T>& reply, Queue queue);
    // As submit, for a request answered through several replies.
    template <typename T, typename Queue>
    void submitAll(const std::string& db, std::vector<Reply<T>>& replies, Queue queue);
    void post(std::function<void()> answer);
    void taskDone();

    Executor m_answers;
    Options m_options;

    std::mutex m_migrationsMutex; // held while migrations run: two runs never interleave
    MigrationMap m_migrations;

    std::mutex m_databasesMutex;
    std::map<std::string, std::shared_ptr<OpenDatabase>> m_databases;

    std::mutex m_tasksMutex;
    std::condition_variable m_tasksDone;
    std::size_t m_runningTasks = 0;
    bool m_shutDown = false;
};

} // namespace quillary::storage
