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

void DatabaseService::startTask(std::function<void()> task) {
    {
        std::lock_guard lock(m_tasksMutex);
        ++m_runningTasks;
    }
    const auto done = [this] {
        std::lock_guard lock(m_tasksMutex);
        --m_runningTasks;
        m_tasksDone.notify_all();
    };
    try {
        std::thread([task = std::move(task), done] {
            task();
            done();
        }).detach();
    } catch (const std::system_error&) {
        done();
        throw;
    }
}

void DatabaseService::load(std::string db, Reply<std::string> reply) {
    {
        std::lock_guard lock(m_tasksMutex);
        if (m_shutDown) {
            post([reply = std::move(reply)] { reply(Error{std::string(messages::kPoolClosed)}); });
            return;
        }
    }
    try {
        startTask([this, db = std::move(db), reply]() mutable {
            auto result = open(db);
            post([reply = std::move(reply), result = std::move(result)]() mutable {
                reply(std::move(result));
            });
        });
    } catch (const std::system_error& e) {
        post([reply, what = std::string(e.what())] { reply(Error{messages::io(what)}); });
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

    std::error_code ec;
    const bool exists = std::filesystem::exists(path.value(), ec) && !ec;
    if (!exists) {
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
        std::lock_guard migrationsLock(m_migrationsMutex);
        if (auto found = m_migrations.find(db); found != m_migrations.end()) {
            const auto resolved = resolveMigrations(found->second);
            m_migrations.erase(found);
            if (auto st = runMigrations(*pool, resolved); !st) {
                return std::move(st).takeError(); // the pool closes as it goes
            }
        }
    }

    std::shared_ptr<OpenDatabase> replaced;
    {
        std::lock_guard lock(m_databasesMutex);
        auto& slot = m_databases[db];
        replaced = slot;
        std::shared_future<void> predecessor = replaced ? replaced->drained() : readyFuture();
        if (replaced) {
            replaced->close({}); // after what was already queued for it
        }
        slot = std::make_shared<OpenDatabase>(std::move(pool), m_answers, m_options.maxBatch,
                                              predecessor);
    }
    return db;
}

bool DatabaseService::submit(const std::string& db,
                             const std::function<void(OpenDatabase&)>& queue) {
    // Queued while the map is held, so a load replacing this pool cannot slip in between.
    std::lock_guard lock(m_databasesMutex);
    const auto found = m_databases.find(db);
    if (found == m_databases.end()) {
        return false;
    }
    queue(*found->second);
    return true;
}

void DatabaseService::execute(const std::string& db, std::string query, Json values,
                              Reply<ExecuteResult> reply) {
    if (!submit(db, [&](OpenDatabase& open) {
            open.execute(std::move(query), std::move(values), std::move(reply));
        })) {
        post([reply = std::move(reply), db] { reply(Error{messages::notLoaded(db)}); });
    }
}

void DatabaseService::select(const std::string& db, std::string query, Json values,
                             Reply<Rows> reply) {
    if (!submit(db, [&](OpenDatabase& open) {
            open.select(std::move(query), std::move(values), std::move(reply));
        })) {
        post([reply = std::move(reply), db] { reply(Error{messages::notLoaded(db)}); });
    }
}

void DatabaseService::close(std::optional<std::string> db, Reply<bool> reply) {
    std::vector<std::shared_ptr<OpenDatabase>> targets;
    std::unique_lock lock(m_databasesMutex);
    if (db) {
        const auto found = m_databases.find(*db);
        if (found == m_databases.end()) {
            lock.unlock();
            post([reply = std::move(reply), name = *db] {
                reply(Error{messages::notLoaded(name)});
            });
            return;
        }
        targets.push_back(found->second);
    } else {
        for (const auto& [name, database] : m_databases) {
            targets.push_back(database);
        }
    }
    if (targets.empty()) {
        lock.unlock();
        post([reply = std::move(reply)] { reply(true); });
        return;
    }
    auto remaining = std::make_shared<std::atomic<std::size_t>>(targets.size());
    auto shared = std::make_shared<Reply<bool>>(std::move(reply));
    for (const auto& target : targets) {
        target->close([this, remaining, shared] {
            if (remaining->fetch_sub(1) == 1) {
                post([shared] { (*shared)(true); });
            }
        });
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
            database->close({});
        }
    }
    for (const auto& database : all) {
        database->drained().wait();
    }
}

} // namespace quillary::storage
