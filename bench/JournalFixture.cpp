/*
 * Makes a journal on disk once per size and starts the storage and state side over it for a
 * benchmark. The database service creates and migrates the data file, then a raw SQLite connection
 * fills it with synthetic rows in one transaction, and a marker file written last lets later runs
 * reuse the folder. Work handed to the queue runs on the thread that pumps it, so code waiting for
 * a load or a store has to pump the queue until its condition holds.
 */
#include "JournalFixture.h"

#include "SyntheticJournal.h"
#include "storage/Migrations.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillary::bench {

namespace {

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
}

// SQLite numbers parameters from 1 while the array counts from 0, so value 0 goes to $1. Numbers
// are all bound as doubles, and the column's affinity decides how they are stored.
void bindAll(sqlite3_stmt* stmt, const storage::Json& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& v = values[i];
        const int index = static_cast<int>(i + 1);
        if (v.is_null()) {
            sqlite3_bind_null(stmt, index);
        } else if (v.is_number()) {
            sqlite3_bind_double(stmt, index, v.get<double>());
        } else if (v.is_string()) {
            sqlite3_bind_text(stmt, index, v.get_ref<const std::string&>().c_str(), -1,
                              SQLITE_TRANSIENT);
        } else {
            // An array, such as an entry's tags, is stored as its JSON text. The string from
            // dump() dies with this statement, so SQLite must take its own copy.
            sqlite3_bind_text(stmt, index, v.dump().c_str(), -1, SQLITE_TRANSIENT);
        }
    }
}

// Calls `values` once per row in ascending order, which matters because the generator behind it
// moves on with each call. One prepared statement serves all rows; bindings survive a reset, so
// each row has to supply every parameter.
void insertAll(sqlite3* db, const char* sql, std::size_t count,
               const std::function<storage::Json(std::size_t)>& values) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        bindAll(stmt, values(i));
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

storage::DatabaseService::Options inFolder(const std::filesystem::path& folder) {
    storage::DatabaseService::Options options;
    // The folder is captured by value, so the options may outlive the argument.
    options.dataFolder = [folder]() -> storage::Result<std::filesystem::path> { return folder; };
    return options;
}

void printLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void Queue::operator()(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

// Checks `ready` only between batches: a batch once taken runs to its end even if its first task
// already made the condition true.
void Queue::pumpUntil(const std::function<bool()>& ready) {
    while (!ready()) {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            // Taking the whole batch under the lock and running it outside lets a task post
            // another one without deadlocking on the mutex.
            tasks.swap(m_tasks);
        }
        if (tasks.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        for (auto& task : tasks) {
            task();
        }
    }
}

// The reference stays valid for the rest of the program, since later insertions into a std::map do
// not move its elements.
const std::filesystem::path& journalFolder(std::size_t entries) {
    static std::map<std::size_t, std::filesystem::path> made;
    if (auto it = made.find(entries); it != made.end()) {
        return it->second;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillary-bench-journal-" + std::to_string(entries));
    const auto complete = folder / "complete";
    if (std::filesystem::exists(complete)) {
        return made.emplace(entries, folder).first->second; // made by an earlier run
    }
    // No marker means that an earlier build stopped partway, so whatever it left is dropped and
    // the folder starts empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The service creates and migrates the file, as the program does.
        Queue queue;
        storage::DatabaseService service(storage::programMigrations(), std::ref(queue),
                                         inFolder(folder));
        bool loaded = false;
        service.load(std::string(storage::kMainDatabase),
                     [&](storage::Result<std::string>) { loaded = true; });
        queue.pumpUntil([&] { return loaded; });
    }
    sqlite3* db = nullptr;
    sqlite3_open((folder / "quillary.db").c_str(), &db);
    SyntheticJournal journal;
    // One transaction around all the inserts spares SQLite a commit for each row.
    exec(db, "BEGIN");
    // The three inserts draw from the same generator, so changing their order or an earlier count
    // changes the content of everything after it.
    insertAll(db, kInsertEntry, entries, [&](std::size_t i) { return journal.entryValues(i); });
    insertAll(db, "INSERT INTO projects VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)", 20,
              [&](std::size_t i) { return journal.projectValues(i); });
    insertAll(db, "INSERT INTO crashlog VALUES ($1, $2, $3, $4, $5)", 500,
              [&](std::size_t i) { return journal.logValues(i); });
    exec(db, "COMMIT");
    sqlite3_close(db);
    // Written only after the commit and the close, so an interrupted build is never taken for a
    // finished one.
    std::ofstream(complete) << "ok";
    return made.emplace(entries, folder).first->second;
}

const std::filesystem::path& journalWithMirror(std::size_t entries) {
    const auto& folder = journalFolder(entries);
    // A benchmark that changed the journal and ended before the database confirmed the last
    // change leaves its copy marked; the next start carries it in, and this one waits until the
    // database has it, so that every start measured finds a copy and a database that agree.
    if (!std::filesystem::exists(folder / "quillary-state.json") ||
        state::Mirror(folder, [](const std::string&) {}).read(true).pending) {
        Running first(folder);
        first.load();
        first.settle();
    }
    return folder;
}

// The queue is declared before the service and the synchroniser, which are given references to it,
// and so it is destroyed after them.
Running::Running(const std::filesystem::path& folder)
    : service(storage::programMigrations(), std::ref(queue), inFolder(folder))
    , mirror(folder, printLine)
    , sync(store, &service, mirror, std::ref(queue), printLine) {
}

void Running::load() {
    sync.start();
    queue.pumpUntil([this] { return !store.state().isLoading; });
}

void Running::settle() {
    sync.flush();
    queue.pumpUntil([this] { return sync.settled(); });
    // Runs after the wait, so that it also covers what the pumped tasks changed since the first
    // flush.
    sync.flush();
}

bool inChild(const std::function<void()>& work) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        work();
        std::fflush(nullptr);
        // Skips the exit handlers and static destructors inherited from the parent. It need not
        // flush the streams either, hence the call before it.
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, as by the abort in exec, counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace quillary::bench
