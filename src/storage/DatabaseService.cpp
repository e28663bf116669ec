#include "storage/DatabaseService.h"

#include "storage/DataFolder.h"
#include "storage/Messages.h"
#include "storage/Migrations.h"
#include "storage/OpenDatabase.h"

#include <atomic>
#include <future>
#include <system_error>
#include <thread>

namespace quillary::storage {

namespace {

constexpr std::string_view kScheme = "sqlite";

// A file that cannot be checked counts as missing, and so does an empty one: SQLite would take
// it for an empty database in the default rollback-journal mode, and the schema would land there
// without the write-ahead log a new file gets.
bool isMissing(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return true;
    }
    if (!std::filesystem::is_regular_file(status)) {
        return false; // a folder or the like: opening it fails with SQLite's own message
    }
    const auto size = std::filesystem::file_size(path, ec);
    return ec || size == 0;
}

std::shared_future<void> readyFuture() {
    std::promise<void> promise;
    promise.set_value();
    return promise.get_future().share();
}

} // namespace

DatabaseService::DatabaseService(MigrationMap migrations, Executor answers)
    : DatabaseService(std::move(migrations), std::move(answers), Options{}) {
}

DatabaseService::DatabaseService(MigrationMap migrations, Executor answers, Options options)
    : m_answers(std::move(answers))
    , m_options(std::move(options))
    , m_migrations(std::move(migrations)) {
    if (!m_options.dataFolder) {
        m_options.dataFolder = applicationDataFolder;
    }
}

DatabaseService::~DatabaseService() {
    shutdown();
}

void DatabaseService::post(std::function<void()> answer) {
    if (m_answers) {
        m_answers(std::move(answer));
    } else {
        answer();
    }
}

void DatabaseService::taskDone() {
    std::lock_guard lock(m_tasksMutex);
    --m_runningTasks;
    m_tasksDone.notify_all();
}

void DatabaseService::load(std::string db, Reply<std::string> reply,
                           std::function<void(const std::string&)> opened) {
    bool accepted = false;
    {
        // Counted under the lock shutdown() checks: a load either finishes before shutdown
        // closes everything, or is refused.
        std::lock_guard lock(m_tasksMutex);
        if (!m_shutDown) {
            ++m_runningTasks;
            accepted = true;
        }
    }
    if (!accepted) {
        post([reply = std::move(reply)] {
            if (reply) {
                reply(Error{std::string(messages::kPoolClosed)});
            }
        });
        return;
    }
    auto task = [this, db = std::move(db), reply, opened = std::move(opened)]() {
        Result<std::string> result = Error{std::string(messages::kWorkerCrashed)};
        try {
            result = open(db);
        } catch (const std::exception& e) {
            result = Error{messages::io(e.what())};
        } catch (...) {
        }
        const std::optional<std::string> name =
            result ? std::optional<std::string>(result.value()) : std::nullopt;
        try {
            post([reply, result = std::move(result)]() mutable {
                if (reply) {
                    reply(std::move(result));
                }
            });
        } catch (...) {
        }
        if (name && opened) {
            try {
                opened(*name);
            } catch (...) {
                // What it failed to send is answered as failed, or never asked.
            }
        }
        taskDone();
    };
    try {
        std::thread(std::move(task)).detach();
    } catch (const std::exception& e) {
        taskDone();
        post([reply, what = std::string(e.what())] {
            if (reply) {
                reply(Error{messages::io(what)});
            }
        });
    }
}

Result<std::string> DatabaseService::open(const std::string& db) {
    const auto colon = db.find(':');
    if (colon == std::string::npos || std::string_view(db).substr(0, colon) != kScheme) {
        return Error{messages::invalidConnectionUrl(db)};
    }
    auto folder = m_options.dataFolder();
    if (!folder) {
        return std::move(folder).takeError();
    }
    auto path = prepareDatabasePath(folder.value(), std::string_view(db).substr(colon + 1));
    if (!path) {
        return std::move(path).takeError();
    }

    if (isMissing(path.value())) {
        if (auto created = createDatabaseFile(path.value()); !created) {
            return std::move(created).takeError();
        }
    }

    auto pool = std::make_unique<ConnectionPool>(path.value(), m_options.pool);
    {
        // A file that cannot be opened fails the load now; the connection stays in the pool.
        auto first = pool->acquire();
        if (!first) {
            return std::move(first).takeError();
        }
    }

    {
        // Taken up by the first load that succeeds: a load whose migrations failed leaves them
        // registered, so a later load of the string cannot skip them.
        std::lock_guard migrationsLock(m_migrationsMutex);
        if (auto found = m_migrations.find(db); found != m_migrations.end()) {
            if (auto st = runMigrations(*pool, resolveMigrations(found->second)); !st) {
                return std::move(st).takeError(); // the pool closes as it goes
            }
            m_migrations.erase(found);
        }
    }

    std::shared_ptr<OpenDatabase> replaced;
    {
        std::lock_guard lock(m_databasesMutex);
        auto& slot = m_databases[db];
        replaced = slot;
        std::shared_future<void> predecessor = replaced ? replaced->drained() : readyFuture();
        if (replaced) {
            std::function<void()> none;
            replaced->close(none); // after what was already queued for it
        }
        slot = std::make_shared<OpenDatabase>(std::move(pool), m_answers, m_options.maxBatch,
                                              predecessor);
    }
    return db;
}

template <typename T, typename Queue>
void DatabaseService::submit(const std::string& db, Reply<T>& reply, Queue queue) {
    std::optional<std::string> refusal;
    {
        // Queued while the map is held, so a load replacing this pool cannot slip in between.
        std::lock_guard lock(m_databasesMutex);
        const auto found = m_databases.find(db);
        refusal = found == m_databases.end() ? messages::notLoaded(db) : queue(*found->second);
    }
    if (refusal) { // answered outside the lock: a reply may call the service again
        post([reply = std::move(reply), message = std::move(*refusal)] {
            if (reply) {
                reply(Error{message});
            }
        });
    }
}

template <typename T, typename Queue>
void DatabaseService::submitAll(const std::string& db, std::vector<Reply<T>>& replies,
                                Queue queue) {
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(m_databasesMutex);
        const auto found = m_databases.find(db);
        refusal = found == m_databases.end() ? messages::notLoaded(db) : queue(*found->second);
    }
    if (refusal) {
        post([replies = std::move(replies), message = std::move(*refusal)] {
            for (const auto& reply : replies) {
                try {
                    if (reply) {
                        reply(Error{message});
                    }
                } catch (...) {
                    // A reply that throws must not cost the others theirs.
                }
            }
        });
    }
}

void DatabaseService::execute(const std::string& db, std::string query, Json values,
                              Reply<ExecuteResult> reply) {
    submit(db, reply, [&](OpenDatabase& open) {
        return open.execute(std::move(query), std::move(values), reply);
    });
}

void DatabaseService::select(const std::string& db, std::string query, Json values,
                             Reply<Rows> reply) {
    submit(db, reply, [&](OpenDatabase& open) {
        return open.select(std::move(query), std::move(values), reply);
    });
}

void DatabaseService::selectEach(const std::string& db, std::string query, Json values,
                                 RowReader read, Reply<std::size_t> reply) {
    submit(db, reply, [&](OpenDatabase& open) {
        return open.selectEach(std::move(query), std::move(values), std::move(read), reply);
    });
}

void DatabaseService::selectEachParts(const std::string& db, std::string split,
                                      std::vector<ReadPart> parts, Reply<std::size_t> reply) {
    submit(db, reply, [&](OpenDatabase& open) {
        return open.selectEachParts(std::move(split), std::move(parts), reply);
    });
}

void DatabaseService::executeAll(const std::string& db, std::vector<Statement> statements,
                                 std::vector<Reply<ExecuteResult>> replies) {
    if (statements.empty() && replies.empty()) {
        return; // nothing to run and no one to answer
    }
    // The queue gets copies of the replies: should it refuse the request, they are still here.
    submitAll(db, replies,
              [&](OpenDatabase& open) { return open.executeAll(std::move(statements), replies); });
}

void DatabaseService::close(std::optional<std::string> db, Reply<bool> reply) {
    std::vector<std::shared_ptr<OpenDatabase>> targets;
    std::unique_lock lock(m_databasesMutex);
    if (db) {
        const auto found = m_databases.find(*db);
        if (found == m_databases.end()) {
            lock.unlock();
            post([reply = std::move(reply), name = *db] {
                if (reply) {
                    reply(Error{messages::notLoaded(name)});
                }
            });
            return;
        }
        targets.push_back(found->second);
    } else {
        for (const auto& [name, database] : m_databases) {
            targets.push_back(database);
        }
    }
    // Answered once the last of them has closed, after what was queued before this call.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(targets.size() + 1);
    auto shared = std::make_shared<Reply<bool>>(std::move(reply));
    const std::function<void()> closed = [this, remaining, shared] {
        if (remaining->fetch_sub(1) == 1) {
            post([shared] {
                if (*shared) {
                    (*shared)(true);
                }
            });
        }
    };
    std::size_t alreadyClosed = 0;
    for (const auto& target : targets) {
        std::function<void()> done = closed;
        alreadyClosed += target->close(done) ? 0 : 1;
    }
    lock.unlock();
    for (std::size_t i = 0; i <= alreadyClosed; ++i) {
        closed();
    }
}

void DatabaseService::shutdown() {
    {
        std::unique_lock lock(m_tasksMutex);
        m_shutDown = true;
        m_tasksDone.wait(lock, [this] { return m_runningTasks == 0; });
    }
    std::vector<std::shared_ptr<OpenDatabase>> all;
    {
        std::lock_guard lock(m_databasesMutex);
        for (const auto& [name, database] : m_databases) {
            all.push_back(database);
            std::function<void()> none;
            database->close(none);
        }
    }
    for (const auto& database : all) {
        database->drained().wait();
    }
}

} // namespace quillary::storage
