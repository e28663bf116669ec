#pragma once

#include "storage/ConnectionPool.h"
#include "storage/Types.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillary::storage {

// One loaded connection string: its pool and the queue in front of it.
//
// Requests take effect in the order they were queued. One worker thread drains the queue; the
// requests it finds waiting run together in one transaction (one sync to disk instead of one
// per statement) and are answered only after the commit. Requests that manage transactions
// themselves run alone, and none may leave a transaction open behind it. Should the engine
// abandon the shared transaction, the requests of that batch run again one by one, each in its
// own implicit transaction, as if never batched. An atomic request is never batched and never
// split: its statements run in one transaction of their own, which commits whole or not at all.
// Answers keep the order of the requests.
class OpenDatabase final {
public:
    OpenDatabase(std::unique_ptr<ConnectionPool> pool, Executor answers, std::size_t maxBatch,
                 std::shared_future<void> predecessor);
    ~OpenDatabase();
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;

    // Queue a request. When this database has closed and has nothing left to answer, the
    // request is not taken: the message to refuse it with comes back instead, for the caller
    // to answer (outside whatever lock it holds).
    std::optional<std::string> execute(std::string query, Json values, Reply<ExecuteResult> reply);
    std::optional<std::string> select(std::string query, Json values, Reply<Rows> reply);
    std::optional<std::string> selectEach(std::string query, Json values, RowReader read,
                                          Reply<std::size_t> reply);
    // The pieces run side by side, each on a connection and thread of its own where the pool
    // has one to spare (else one after the other), after `split` gave their $1; answered once
    // all are done.
    std::optional<std::string> selectEachParts(std::string split, std::vector<ReadPart> parts,
                                               Reply<std::size_t> reply);
    // `replies` is empty or holds one reply (possibly empty) per statement.
    std::optional<std::string> executeAll(std::vector<Statement> statements,
                                          std::vector<Reply<ExecuteResult>> replies);

    // Closes the pool once every request queued before has run; `done` is then called on the
    // worker thread. Returns false, leaving `done` to the caller, when the close has already
    // finished. Requests queued afterwards fail as on a closed pool.
    bool close(std::function<void()>& done);

    // Ready once the pool is closed and the queue has drained.
    std::shared_future<void> drained() const { return m_drained; }

private:
    using Answers = std::vector<std::function<void()>>;
    struct Job {
        enum class Kind { Execute, Select, SelectEach, Close, Atomic };
        // Made as Job{kind} or Job{kind, query, values}; the reply of its kind is set after.
        Job(Kind kind, std::string query = {}, Json values = {})
            : kind(kind)
            , query(std::move(query))
            , values(std::move(values)) {}

        Kind kind;
        std::string query;
        Json values;
        Reply<ExecuteResult> onExecute;
        Reply<Rows> onSelect;
        std::function<void()> onClosed;
        RowReader read;
        std::vector<ReadPart> parts; // a read in pieces: they stand for query, values and read
        Reply<std::size_t> onEach;
        std::vector<Statement> statements;              // Atomic
        std::vector<Reply<ExecuteResult>> onStatements; // Atomic: empty, or one per statement

        bool answered() const;
        // Moves the reply into an answer carrying `message`; the job counts as answered.
        void fail(const std::string& message, Answers& answers);
    };

    std::optional<std::string> enqueue(Job job);
    void run(std::shared_future<void> predecessor);
    void runBatch(std::vector<Job>& batch);
    void runGroup(Job* first, Job* last);
    void crash(std::vector<Job>& batch);
    static void runAlone(Connection& connection, Job& job, Answers& answers);
    void runParts(Connection& connection, Job& job, Answers& answers);
    static void runAtomic(Connection& connection, Job& job, Answers& answers);
    void deliver(Answers answers);
    void finish(std::function<void()> onClosed);

    std::unique_ptr<ConnectionPool> m_pool;
    Executor m_answers;
    const std::size_t m_maxBatch;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::vector<Job> m_late; // arrived while closing: refused after what came before
    std::vector<std::function<void()>> m_closeWaiters;
    bool m_closing = false;
    bool m_crashed = false;
    bool m_finished = false;

    Answers m_ready; // answers of the current batch whose effects are final (worker only)

    std::promise<void> m_drainedPromise;
    std::shared_future<void> m_drained;
    std::thread m_worker;
};

} // namespace quillary::storage
