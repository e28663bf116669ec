#include "storage/OpenDatabase.h"

#include "storage/Messages.h"
#include "storage/SqlRunner.h"
#include "storage/SqlText.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace quillary::storage {

namespace {

constexpr auto kReapInterval = std::chrono::seconds(30);

// Failures after which SQLite may have abandoned the whole transaction rather than the one
// statement. Constraint, type and parse errors undo only their own statement.
bool mayEndTransaction(const Error& error) {
    switch (error.sqliteCode & 0xff) {
    case 0: // not SQLite's: a refused parameter, nothing ran
    case SQLITE_ERROR:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
        return false;
    default:
        return true;
    }
}

void rollback(sqlite3* db) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// A request that ran alone must not leave a transaction open on a pooled connection: later
// requests would run inside it and vanish with it. One that failed half-way is rolled back
// (its own COMMIT never ran); one that succeeded is committed, and answers the commit's failure.
template <typename T> void settle(sqlite3* db, Result<T>& result) {
    if (sqlite3_get_autocommit(db)) {
        return;
    }
    if (!result) {
        rollback(db);
        return;
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Error error = sqliteError(db);
        rollback(db);
        result = std::move(error);
    }
}

template <typename T> std::function<void()> answer(Reply<T>& reply, Result<T> result) {
    auto task = [reply = std::move(reply), result = std::move(result)]() mutable {
        if (reply) {
            reply(std::move(result));
        }
    };
    reply = nullptr; // answered: the job no longer holds its reply
    return task;
}

// Refuses every commit but the atomic request's own: a COMMIT or END among its statements
// would store the statements before it alone. SQLite turns the refused commit into a rollback.
int refuseCommit(void*) {
    return 1;
}

} // namespace

bool OpenDatabase::Job::answered() const {
    return !onExecute && !onSelect && !onEach &&
           std::none_of(onStatements.begin(), onStatements.end(),
                        [](const Reply<ExecuteResult>& reply) { return bool(reply); });
}

void OpenDatabase::Job::fail(const std::string& message, Answers& answers) {
    if (kind == Kind::Atomic) {
        for (auto& reply : onStatements) {
            answers.push_back(answer(reply, Result<ExecuteResult>(Error{message})));
        }
    } else if (onExecute) {
        answers.push_back(answer(onExecute, Result<ExecuteResult>(Error{message})));
    } else if (onSelect) {
        answers.push_back(answer(onSelect, Result<Rows>(Error{message})));
    } else if (onEach) {
        answers.push_back(answer(onEach, Result<std::size_t>(Error{message})));
    }
}

void OpenDatabase::runAlone(Connection& connection, Job& job, Answers& answers) {
    if (job.kind == Job::Kind::Atomic) {
        runAtomic(connection, job, answers);
    } else if (job.kind == Job::Kind::Execute) {
        auto result = runExecute(connection, job.query, job.values);
        settle(connection.handle(), result);
        answers.push_back(answer(job.onExecute, std::move(result)));
    } else if (job.kind == Job::Kind::Select) {
        auto result = runSelect(connection, job.query, job.values);
        settle(connection.handle(), result);
        answers.push_back(answer(job.onSelect, std::move(result)));
    } else {
        auto result = runSelectEach(connection, job.query, job.values, job.read);
        settle(connection.handle(), result);
        answers.push_back(answer(job.onEach, std::move(result)));
    }
}

OpenDatabase::OpenDatabase(std::unique_ptr<ConnectionPool> pool, Executor answers,
                           std::size_t maxBatch, std::shared_future<void> predecessor)
    : m_pool(std::move(pool))
    , m_answers(std::move(answers))
    , m_maxBatch(std::max<std::size_t>(1, maxBatch))
    , m_drained(m_drainedPromise.get_future()) {
    try {
        m_worker = std::thread([this, predecessor] { run(predecessor); });
    } catch (...) {
        m_crashed = true;
        finish({});
    }
}

OpenDatabase::~OpenDatabase() {
    std::function<void()> none;
    close(none);
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

std::optional<std::string> OpenDatabase::execute(std::string query, Json values,
                                                 Reply<ExecuteResult> reply) {
    Job job{Job::Kind::Execute, std::move(query), std::move(values)};
    job.onExecute = std::move(reply);
    return enqueue(std::move(job));
}

std::optional<std::string> OpenDatabase::select(std::string query, Json values, Reply<Rows> reply) {
    Job job{Job::Kind::Select, std::move(query), std::move(values)};
    job.onSelect = std::move(reply);
    return enqueue(std::move(job));
}

std::optional<std::string> OpenDatabase::selectEach(std::string query, Json values, RowReader read,
                                                    Reply<std::size_t> reply) {
    Job job{Job::Kind::SelectEach, std::move(query), std::move(values)};
    job.read = std::move(read);
    job.onEach = std::move(reply);
    return enqueue(std::move(job));
}

std::optional<std::string> OpenDatabase::selectEachParts(std::string split,
                                                         std::vector<ReadPart> parts,
                                                         Reply<std::size_t> reply) {
    Job job{Job::Kind::SelectEach, std::move(split)};
    job.parts = std::move(parts);
    job.onEach = std::move(reply);
    return enqueue(std::move(job));
}

std::optional<std::string> OpenDatabase::executeAll(std::vector<Statement> statements,
                                                    std::vector<Reply<ExecuteResult>> replies) {
    if (!replies.empty() && replies.size() != statements.size()) {
        return messages::protocol("an atomic request of " + std::to_string(statements.size()) +
                                  " statements came with " + std::to_string(replies.size()) +
                                  " replies");
    }
    Job job{Job::Kind::Atomic};
    job.statements = std::move(statements);
    job.onStatements = std::move(replies);
    return enqueue(std::move(job));
}

std::optional<std::string> OpenDatabase::enqueue(Job job) {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
        return std::string(m_crashed ? messages::kWorkerCrashed : messages::kPoolClosed);
    }
    if (m_closing || m_crashed) {
        m_late.push_back(std::move(job));
        return std::nullopt;
    }
    m_queue.push_back(std::move(job));
    m_wake.notify_one();
    return std::nullopt;
}

bool OpenDatabase::close(std::function<void()>& done) {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
        return false;
    }
    if (m_closing || m_crashed) {
        // Closing again succeeds once the first close has finished.
        if (done) {
            m_closeWaiters.push_back(std::move(done));
        }
        return true;
    }
    m_closing = true;
    Job job{Job::Kind::Close};
    job.onClosed = std::move(done);
    m_queue.push_back(std::move(job));
    m_wake.notify_one();
    return true;
}

void OpenDatabase::deliver(Answers answers) {
    if (answers.empty()) {
        return;
    }
    auto all = [answers = std::move(answers)] {
        for (const auto& answer : answers) {
            try {
                answer();
            } catch (...) {
                // A caller's reply that throws must not cost the others theirs.
            }
        }
    };
    if (m_answers) {
        m_answers(std::move(all));
    } else {
        all();
    }
}

void OpenDatabase::finish(std::function<void()> onClosed) {
    std::vector<Job> late;
    std::vector<std::function<void()>> waiters;
    try {
        m_pool->close();
    } catch (...) {
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        late.swap(m_late);
        waiters.swap(m_closeWaiters);
    }
    Answers refusals;
    const std::string message(m_crashed ? messages::kWorkerCrashed : messages::kPoolClosed);
    for (auto& job : late) {
        job.fail(message, refusals);
        if (job.onClosed) {
            waiters.push_back(std::move(job.onClosed));
        }
    }
    deliver(std::move(refusals));
    if (onClosed) {
        waiters.insert(waiters.begin(), std::move(onClosed));
    }
    for (const auto& waiter : waiters) {
        try {
            waiter();
        } catch (...) {
        }
    }
    // Last: whoever waits on this may destroy the service the callbacks above talk to.
    m_drainedPromise.set_value();
}

void OpenDatabase::run(std::shared_future<void> predecessor) {
    std::vector<Job> batch;
    try {
        // A pool that replaced another for the same string starts once the old one has
        // drained, so nothing queued later overtakes what was queued there.
        if (predecessor.valid()) {
            predecessor.wait();
        }
        for (;;) {
            batch.clear();
            {
                std::unique_lock lock(m_mutex);
                while (m_queue.empty()) {
                    if (m_wake.wait_for(lock, kReapInterval) == std::cv_status::timeout) {
                        lock.unlock();
                        m_pool->reap();
                        lock.lock();
                    }
                }
                while (!m_queue.empty() && batch.size() < m_maxBatch) {
                    batch.push_back(std::move(m_queue.front()));
                    m_queue.pop_front();
                    if (batch.back().kind == Job::Kind::Close) {
                        break;
                    }
                }
            }
            runBatch(batch);
            if (batch.back().kind == Job::Kind::Close) {
                break;
            }
        }
    } catch (...) {
        crash(batch); // nothing may escape this thread
        return;
    }
    finish(std::move(batch.back().onClosed));
}

void OpenDatabase::crash(std::vector<Job>& batch) {
    // What had run stays answered; everything else is refused, now and from now on.
    deliver(std::move(m_ready));
    m_ready.clear();
    std::deque<Job> rest;
    {
        std::lock_guard lock(m_mutex);
        m_crashed = true;
        rest.swap(m_queue);
    }
    std::vector<Job> unanswered;
    for (auto& job : batch) {
        unanswered.push_back(std::move(job));
    }
    for (auto& job : rest) {
        unanswered.push_back(std::move(job));
    }
    {
        std::lock_guard lock(m_mutex);
        m_late.insert(m_late.begin(), std::make_move_iterator(unanswered.begin()),
                      std::make_move_iterator(unanswered.end()));
    }
    finish({});
}

void OpenDatabase::runBatch(std::vector<Job>& batch) {
    m_ready.clear();
    m_ready.reserve(batch.size());
    Job* const end = batch.data() + batch.size();
    Job* group = batch.data();
    // A reader sees each row once, so its request is never part of a batch that may run again.
    // An atomic request keeps its own transaction: it is never merged with others.
    const auto alone = [](const Job& job) {
        return job.kind == Job::Kind::SelectEach || job.kind == Job::Kind::Atomic ||
               (job.kind != Job::Kind::Close && touchesTransactions(job.query));
    };
    while (group != end && group->kind != Job::Kind::Close) {
        Job* last = group + 1;
        if (!alone(*group)) {
            while (last != end && last->kind != Job::Kind::Close && !alone(*last)) {
                ++last;
            }
        }
        runGroup(group, last);
        group = last;
    }
    deliver(std::move(m_ready));
    m_ready.clear();
}

void OpenDatabase::runGroup(Job* first, Job* last) {
    auto lease = m_pool->acquire();
    if (!lease) {
        for (Job* job = first; job != last; ++job) {
            job->fail(lease.error(), m_ready);
        }
        return;
    }
    Connection& connection = *lease.value();
    sqlite3* db = connection.handle();
    const auto runEachAlone = [&] {
        for (Job* job = first; job != last; ++job) {
            if (job->kind == Job::Kind::SelectEach && !job->parts.empty()) {
                runParts(connection, *job, m_ready);
            } else {
                runAlone(connection, *job, m_ready);
            }
        }
    };
    const bool writes =
        std::any_of(first, last, [](const Job& job) { return job.kind == Job::Kind::Execute; });
    if (last - first == 1 || !writes ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        runEachAlone();
        return;
    }

    // Answers wait for the commit: no request is answered before its effect is durable. The
    // replies stay in their jobs until then, so a batch that has to run again has them all.
    struct Outcome {
        std::optional<Result<ExecuteResult>> executed;
        std::optional<Result<Rows>> selected;
    };
    std::vector<Outcome> outcomes;
    outcomes.reserve(static_cast<std::size_t>(last - first));
    bool abandoned = false;
    for (Job* job = first; job != last && !abandoned; ++job) {
        Outcome outcome;
        const Error* failure = nullptr;
        if (job->kind == Job::Kind::Execute) {
            outcome.executed = runExecute(connection, job->query, job->values);
            failure = *outcome.executed ? nullptr : &outcome.executed->failure();
        } else {
            outcome.selected = runSelect(connection, job->query, job->values);
            failure = *outcome.selected ? nullptr : &outcome.selected->failure();
        }
        abandoned = (failure && mayEndTransaction(*failure)) || sqlite3_get_autocommit(db) != 0;
        outcomes.push_back(std::move(outcome));
    }
    if (!abandoned && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        abandoned = true;
    }
    if (abandoned) {
        if (sqlite3_get_autocommit(db) == 0) {
            rollback(db);
        }
        runEachAlone();
        return;
    }
    std::size_t index = 0;
    for (Job* job = first; job != last; ++job, ++index) {
        Outcome& outcome = outcomes[index];
        if (job->kind == Job::Kind::Execute) {
            m_ready.push_back(answer(job->onExecute, std::move(*outcome.executed)));
        } else {
            m_ready.push_back(answer(job->onSelect, std::move(*outcome.selected)));
        }
    }
}

void OpenDatabase::runParts(Connection& connection, Job& job, Answers& answers) {
    if (!job.query.empty()) {
        // One value divides the rows for every piece, whatever each connection sees later.
        auto split = runSelect(connection, job.query, Json::array());
        settle(connection.handle(), split);
        if (!split) {
            answers.push_back(answer(job.onEach, Result<std::size_t>(split.failure())));
            return;
        }
        const Rows& rows = split.value();
        Json at =
            rows.empty() || rows.front().empty() ? Json(nullptr) : rows.front().begin().value();
        for (ReadPart& part : job.parts) {
            part.values = Json::array({at});
        }
    }
    std::vector<std::optional<Result<std::size_t>>> results(job.parts.size());
    const auto runPart = [&job, &results](Connection& on, std::size_t part) {
        const ReadPart& piece = job.parts[part];
        auto result = runSelectEach(on, piece.query, piece.values, piece.read);
        settle(on.handle(), result);
        results[part] = std::move(result);
    };
    // The first piece runs here; each other one on a connection of its own, where there is one.
    // The helpers are waited for whatever happens here, so none outlives what it reads into.
    std::vector<std::thread> helpers;
    struct Joined {
        std::vector<std::thread>& threads;
        ~Joined() {
            for (auto& thread : threads) {
                thread.join();
            }
        }
    } joined{helpers};
    for (std::size_t part = 1; part < job.parts.size(); ++part) {
        auto lease = m_pool->tryAcquire();
        if (!lease) {
            break;
        }
        try {
            helpers.emplace_back([runPart, part, &results, lease = std::move(*lease)]() mutable {
                try {
                    runPart(*lease, part);
                } catch (...) {
                    // A reader that throws fails its piece; it never ends the program.
                    results[part] =
                        Result<std::size_t>(Error{std::string(messages::kWorkerCrashed)});
                }
            });
        } catch (...) {
            break; // no thread to spare: this piece runs here
        }
    }
    runPart(connection, 0);
    for (auto& helper : helpers) {
        helper.join();
    }
    helpers.clear();
    for (std::size_t part = 1; part < job.parts.size(); ++part) {
        if (!results[part]) {
            runPart(connection, part);
        }
    }
    std::size_t rows = 0;
    for (auto& result : results) {
        if (!*result) {
            answers.push_back(answer(job.onEach, std::move(*result)));
            return;
        }
        rows += result->value();
    }
    answers.push_back(answer(job.onEach, Result<std::size_t>(rows)));
}

void OpenDatabase::runAtomic(Connection& connection, Job& job, Answers& answers) {
    sqlite3* db = connection.handle();
    std::vector<Result<ExecuteResult>> results;
    results.reserve(job.statements.size());
    // Set when the transaction cannot be begun, is ended by a failure or cannot commit: every
    // statement is then answered with it, and nothing of the request stays.
    std::optional<Error> fatal;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fatal = sqliteError(db);
    } else {
        sqlite3_commit_hook(db, refuseCommit, nullptr);
        for (const Statement& statement : job.statements) {
            auto result = runExecute(connection, statement.query, statement.values);
            if (sqlite3_get_autocommit(db) != 0) {
                fatal = result ? Error{messages::io("the transaction ended before its commit")}
                               : result.failure();
                break;
            }
            if (!result && mayEndTransaction(result.failure())) {
                fatal = result.failure();
                break;
            }
            // A failure short of that (a constraint, say) undid its own statement only.
            results.push_back(std::move(result));
        }
        sqlite3_commit_hook(db, nullptr, nullptr);
        if (!fatal && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            fatal = sqliteError(db);
        }
        if (fatal && sqlite3_get_autocommit(db) == 0) {
            rollback(db);
        }
    }
    connection.touch();
    // Answered only now, after the commit or the rollback.
    for (std::size_t i = 0; i < job.onStatements.size(); ++i) {
        answers.push_back(answer(job.onStatements[i],
                                 fatal ? Result<ExecuteResult>(*fatal) : std::move(results[i])));
    }
}

} // namespace quillary::storage
