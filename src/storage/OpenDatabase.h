#pragma once

#include "storage/ConnectionPool.h"
#include "storage/Types.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillary::storage {

// One loaded connection string: its pool and the queue in front of it.
//
// Requests take effect in the order they were queued. One worker thread drains the queue; the
// requests it finds waiting run together in one transaction (one sync to disk instead of one
// per statement) and are answered only after the commit. Requests that manage transactions
// themselves run alone. Should the engine abandon the shared transaction, the requests of that
// batch run again one by one, each in its own implicit transaction, as if never batched.
class OpenDatabase final {
public:
    OpenDatabase(std::unique_ptr<ConnectionPool> pool, Executor answers, std::size_t maxBatch,
                 std::shared_future<void> predecessor);
    ~OpenDatabase();
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;

    void execute(std::string query, Json values, Reply<ExecuteResult> reply);
    void select(std::string query, Json values, Reply<Rows> reply);

    // Closes the pool once every request queued before has run; `done` is called on the
    // worker thread after that. Requests queued afterwards fail as on a closed pool.
    void close(std::function<void()> done);

    // Ready once the pool is closed and the queue has drained.
    std::shared_future<void> drained() const { return m_drained; }

private:
    using Answers = std::vector<std::function<void()>>;
    struct Job {
        enum class Kind { Execute, Select, Close } kind;
        std::string query;
        Json values;
        Reply<ExecuteResult> onExecute;
        Reply<Rows> onSelect;
        std::function<void()> onClosed;

        // Answers the request with `message`.
        void fail(const std::string& message, Answers& answers);
    };

    void enqueue(Job job);
    void refuse(Job& job, const std::string& message);
    void run(std::shared_future<void> predecessor);
    void runBatch(std::vector<Job>& batch);
    void runGroup(Job* first, Job* last, Answers& answers);
    static void answerFrom(Job& job, Connection& connection, Answers& answers);
    static bool runsAlone(const Job& job);
    void deliver(Answers answers);
    void finish(const std::function<void()>& onClosed);

    std::unique_ptr<ConnectionPool> m_pool;
    Executor m_answers;
    const std::size_t m_maxBatch;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_closing = false;
    bool m_crashed = false;
    bool m_finished = false;
    std::vector<std::function<void()>> m_closeWaiters;

    std::promise<void> m_drainedPromise;
    std::shared_future<void> m_drained;
    std::thread m_worker;
};

} // namespace quillary::storage
