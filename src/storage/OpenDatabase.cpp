#include "storage/OpenDatabase.h"

#include "storage/Messages.h"
#include "storage/SqlRunner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <sqlite3.h>

namespace quillary::storage {

namespace {

constexpr auto kReapInterval = std::chrono::seconds(30);

bool sameWord(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// True when the text holds a keyword that begins, ends or reshapes a transaction, or that SQLite
// refuses inside one. Words inside literals and comments do not count; a false alarm only
// costs the request its place in a batch.
bool touchesTransactions(std::string_view sql) {
    static constexpr std::array<std::string_view, 10> kKeywords = {
        "BEGIN",   "COMMIT", "END",    "ROLLBACK", "SAVEPOINT",
        "RELEASE", "VACUUM", "PRAGMA", "ATTACH",   "DETACH"};
    const std::size_t n = sql.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            i = sql.find(close, i + 1);
            i = i == std::string_view::npos ? n : i + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            i = i == std::string_view::npos ? n : i + 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            i = i == std::string_view::npos ? n : i + 2;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                             sql[i] == '$')) {
                ++i;
            }
            const std::string_view word = sql.substr(start, i - start);
            for (const auto keyword : kKeywords) {
                if (sameWord(word, keyword)) {
                    return true;
                }
            }
        } else {
            ++i;
        }
    }
    return false;
}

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

template <typename T> std::function<void()> answer(Reply<T>& reply, Result<T> result) {
    return [reply = std::move(reply), result = std::move(result)]() mutable {
        if (reply) {
            reply(std::move(result));
        }
    };
}

} // namespace

void OpenDatabase::Job::fail(const std::string& message, Answers& answers) {
    if (kind == Kind::Execute) {
        answers.push_back(answer(onExecute, Result<ExecuteResult>(Error{message})));
    } else if (kind == Kind::Select) {
        answers.push_back(answer(onSelect, Result<Rows>(Error{message})));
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
    bool needsClose = false;
    {
        std::lock_guard lock(m_mutex);
        needsClose = !m_closing && !m_crashed;
    }
    if (needsClose) {
        close({});
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void OpenDatabase::execute(std::string query, Json values, Reply<ExecuteResult> reply) {
    enqueue(Job{Job::Kind::Execute, std::move(query), std::move(values), std::move(reply), {}, {}});
}

void OpenDatabase::select(std::string query, Json values, Reply<Rows> reply) {
    enqueue(Job{Job::Kind::Select, std::move(query), std::move(values), {}, std::move(reply), {}});
}

void OpenDatabase::close(std::function<void()> done) {
    std::unique_lock lock(m_mutex);
    if (m_closing || m_crashed) {
        // Closing again succeeds, once the first close has finished.
        if (!m_finished) {
            if (done) {
                m_closeWaiters.push_back(std::move(done));
            }
            return;
        }
        lock.unlock();
        if (done) {
            done();
        }
        return;
    }
    m_closing = true;
    m_queue.push_back(Job{Job::Kind::Close, {}, {}, {}, {}, std::move(done)});
    m_wake.notify_one();
}

void OpenDatabase::finish(const std::function<void()>& onClosed) {
    m_pool->close();
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        waiters.swap(m_closeWaiters);
    }
    if (onClosed) {
        onClosed();
    }
    for (const auto& waiter : waiters) {
        waiter();
    }
    // Last: whoever waits on this may destroy the service the callbacks above talk to.
    m_drainedPromise.set_value();
}

void OpenDatabase::enqueue(Job job) {
    std::unique_lock lock(m_mutex);
    if (m_closing || m_crashed) {
        const bool crashed = m_crashed;
        lock.unlock();
        refuse(job, std::string(crashed ? messages::kWorkerCrashed : messages::kPoolClosed));
        return;
    }
    m_queue.push_back(std::move(job));
    m_wake.notify_one();
}

void OpenDatabase::refuse(Job& job, const std::string& message) {
    Answers answers;
    job.fail(message, answers);
    deliver(std::move(answers));
}

void OpenDatabase::deliver(Answers answers) {
    if (answers.empty()) {
        return;
    }
    auto all = [answers = std::move(answers)] {
        for (const auto& answer : answers) {
            answer();
        }
    };
    if (m_answers) {
        m_answers(std::move(all));
    } else {
        all();
    }
}

void OpenDatabase::run(std::shared_future<void> predecessor) {
    // A pool that replaced another for the same string starts once the old one has drained,
    // so nothing queued later overtakes what was queued there.
    if (predecessor.valid()) {
        predecessor.wait();
    }
    std::vector<Job> batch;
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
        const bool closing = batch.back().kind == Job::Kind::Close;
        try {
            runBatch(batch);
        } catch (...) {
            // Nothing may escape this thread: refuse what is left and stop taking work.
            std::deque<Job> rest;
            {
                std::lock_guard lock(m_mutex);
                m_crashed = true;
                rest.swap(m_queue);
            }
            std::vector<std::function<void()>> closers;
            for (auto& job : batch) {
                refuse(job, std::string(messages::kWorkerCrashed));
                if (job.onClosed) {
                    closers.push_back(std::move(job.onClosed));
                }
            }
            for (auto& job : rest) {
                refuse(job, std::string(messages::kWorkerCrashed));
                if (job.onClosed) {
                    closers.push_back(std::move(job.onClosed));
                }
            }
            finish([&closers] {
                for (const auto& closer : closers) {
                    closer();
                }
            });
            return;
        }
        if (closing) {
            finish(batch.back().onClosed);
            return;
        }
    }
}

void OpenDatabase::runBatch(std::vector<Job>& batch) {
    Answers answers;
    answers.reserve(batch.size());
    Job* const end = batch.data() + batch.size();
    Job* group = batch.data();
    while (group != end) {
        if (group->kind == Job::Kind::Close) {
            break;
        }
        Job* last = group;
        if (runsAlone(*group)) {
            ++last;
        } else {
            while (last != end && last->kind != Job::Kind::Close && !runsAlone(*last)) {
                ++last;
            }
        }
        runGroup(group, last, answers);
        group = last;
    }
    deliver(std::move(answers));
}

bool OpenDatabase::runsAlone(const Job& job) {
    return job.kind == Job::Kind::Execute && touchesTransactions(job.query);
}

void OpenDatabase::answerFrom(Job& job, Connection& connection, Answers& answers) {
    if (job.kind == Job::Kind::Execute) {
        answers.push_back(answer(job.onExecute, runExecute(connection, job.query, job.values)));
    } else {
        answers.push_back(answer(job.onSelect, runSelect(connection, job.query, job.values)));
    }
}

void OpenDatabase::runGroup(Job* first, Job* last, Answers& answers) {
    auto lease = m_pool->acquire();
    if (!lease) {
        for (Job* job = first; job != last; ++job) {
            job->fail(lease.error(), answers);
        }
        return;
    }
    Connection& connection = *lease.value();
    sqlite3* db = connection.handle();
    const bool writes =
        std::any_of(first, last, [](const Job& job) { return job.kind == Job::Kind::Execute; });

    const auto runEachAlone = [&] {
        for (Job* job = first; job != last; ++job) {
            answerFrom(*job, connection, answers);
        }
    };
    if (last - first == 1 || !writes ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        runEachAlone();
        return;
    }

    // Results are kept until the commit: no request is answered before its effect is durable.
    // Each job is moved into its answer only after the batch has committed, so a batch that
    // has to run again still has every job whole.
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
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        runEachAlone();
        return;
    }
    std::size_t index = 0;
    for (Job* job = first; job != last; ++job, ++index) {
        Outcome& outcome = outcomes[index];
        if (job->kind == Job::Kind::Execute) {
            answers.push_back(answer(job->onExecute, std::move(*outcome.executed)));
        } else {
            answers.push_back(answer(job->onSelect, std::move(*outcome.selected)));
        }
    }
}

} // namespace quillary::storage
