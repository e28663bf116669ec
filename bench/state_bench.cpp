// The journal's state side on synthetic journals of 10 000 and 100 000 entries:
//  - start-up load (three selects through the service, rows mapped into the store) against a
//    plain C reading of the same rows;
//  - one "UPDATE_ENTRY" dispatch (reducer and synchroniser run) against serialising every entry;
//  - with --peak-memory N: the peak memory of loading N entries against the data file's size.

#include "RatioReporter.h"
#include "SyntheticJournal.h"
#include "state/Mirror.h"
#include "state/Synchroniser.h"
#include "storage/Migrations.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace quillary;
using Clock = std::chrono::steady_clock;

class Queue final {
public:
    void operator()(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    void pumpUntil(const std::function<bool()>& ready) {
        while (!ready()) {
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard lock(m_mutex);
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

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
}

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
            sqlite3_bind_text(stmt, index, v.dump().c_str(), -1, SQLITE_TRANSIENT);
        }
    }
}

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

// A data folder holding a migrated data file with `entries` entries, 20 projects, 500 log
// records, and the mirror a previous run left; made once per size and kept for the run.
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
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The service creates and migrates the file, as the program does.
        Queue queue;
        storage::DatabaseService::Options options;
        options.dataFolder = [folder]() -> storage::Result<std::filesystem::path> {
            return folder;
        };
        storage::DatabaseService service(storage::programMigrations(), std::ref(queue), options);
        bool loaded = false;
        service.load(std::string(storage::kMainDatabase),
                     [&](storage::Result<std::string>) { loaded = true; });
        queue.pumpUntil([&] { return loaded; });
    }
    sqlite3* db = nullptr;
    sqlite3_open((folder / "quillary.db").c_str(), &db);
    bench::SyntheticJournal journal;
    exec(db, "BEGIN");
    insertAll(db, bench::kInsertEntry, entries,
              [&](std::size_t i) { return journal.entryValues(i); });
    insertAll(db, "INSERT INTO projects VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)", 20,
              [&](std::size_t i) { return journal.projectValues(i); });
    insertAll(db, "INSERT INTO crashlog VALUES ($1, $2, $3, $4, $5)", 500,
              [&](std::size_t i) { return journal.logValues(i); });
    exec(db, "COMMIT");
    sqlite3_close(db);
    std::ofstream(complete) << "ok";
    made.emplace(entries, folder);
    return made[entries];
}

// One start of the state side: service, mirror, store, synchroniser, loaded.
struct Running {
    explicit Running(const std::filesystem::path& folder)
        : service(storage::programMigrations(), std::ref(queue), options(folder))
        , mirror(folder,
                 [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); })
        , sync(store, &service, mirror, std::ref(queue),
               [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}

    static storage::DatabaseService::Options options(const std::filesystem::path& folder) {
        storage::DatabaseService::Options o;
        o.dataFolder = [folder]() -> storage::Result<std::filesystem::path> { return folder; };
        return o;
    }
    void load() {
        sync.start();
        queue.pumpUntil([this] { return !store.state().isLoading; });
    }

    Queue queue;
    storage::DatabaseService service;
    state::Mirror mirror;
    state::AppProvider store;
    state::Synchroniser sync;
};

void prepareMirror(std::size_t entries) {
    const auto& folder = journalFolder(entries);
    if (!std::filesystem::exists(folder / "quillary-state.json")) {
        Running first(folder);
        first.load();
        first.sync.flush();
    }
}

void startupLoad(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    prepareMirror(entries);
    for (auto _ : state) {
        Running running(journalFolder(entries));
        const auto start = Clock::now();
        running.load();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (running.store.state().entries->size() != entries) {
            state.SkipWithError("wrong number of entries");
        }
    }
}

void plainCRead(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const auto file = journalFolder(entries) / "quillary.db";
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::size_t bytes = 0;
        for (const char* sql : {"SELECT * FROM entries", "SELECT * FROM projects",
                                "SELECT * FROM crashlog ORDER BY timestamp DESC LIMIT 500"}) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            const int columns = sqlite3_column_count(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                    } else {
                        bytes += static_cast<std::size_t>(sqlite3_column_int64(stmt, c));
                    }
                }
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void updateDispatch(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    prepareMirror(entries);
    Running running(journalFolder(entries));
    running.load();
    int round = 0;
    const auto edit = [&] {
        const auto& list = *running.store.state().entries;
        auto changed = std::make_shared<state::Entry>(*list[list.size() / 2]);
        changed->title = "Правка " + std::to_string(++round);
        running.store.dispatch(state::actions::UpdateEntry{changed});
    };
    edit(); // the first change builds the snapshot's index
    for (auto _ : state) {
        const auto start = Clock::now();
        edit();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    running.sync.flush();
}

void serialiseEveryEntry(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    prepareMirror(entries);
    Running running(journalFolder(entries));
    running.load();
    for (auto _ : state) {
        const auto start = Clock::now();
        std::size_t bytes = 0;
        for (const auto& entry : *running.store.state().entries) {
            bytes += state::toJson(*entry).dump().size();
        }
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

BENCHMARK(startupLoad)
    ->Name("load/service_and_store")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plainCRead)
    ->Name("load/plain_c")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(updateDispatch)
    ->Name("update_entry/dispatch")
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(serialiseEveryEntry)
    ->Name("update_entry/serialise_all")
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

// Measured in a process that has done nothing else: the journal is made by a child first.
int peakMemory(std::size_t entries) {
    if (const pid_t child = fork(); child == 0) {
        prepareMirror(entries);
        std::_Exit(0);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
    }
    const auto file = journalFolder(entries) / "quillary.db";
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
    const long before = statusKilobytes("VmRSS:");
    {
        Running running(journalFolder(entries));
        running.load();
        const long peak = statusKilobytes("VmHWM:");
        const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / 1048576.0;
        const double peakMb = static_cast<double>(peak - before) / 1024.0;
        std::printf("peak memory of loading %zu entries: %.1f MiB over a %.1f MiB data file "
                    "(%.2fx)\n",
                    entries, peakMb, fileMb, peakMb / fileMb);
        running.sync.flush(); // the first mirror write, with every record's JSON kept
        const double settledMb = static_cast<double>(statusKilobytes("VmHWM:") - before) / 1024.0;
        std::printf("peak memory once the first mirror write is done: %.1f MiB (%.2fx)\n",
                    settledMb, settledMb / fileMb);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--peak-memory") == 0) {
            return peakMemory(static_cast<std::size_t>(std::strtoul(argv[i + 1], nullptr, 10)));
        }
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"load/service_and_store/100000", "load/plain_c/100000",
         "start-up load, service and store / plain C, 100 000 entries (target <= 2)"},
        {"load/service_and_store/10000", "load/plain_c/10000",
         "start-up load, service and store / plain C, 10 000 entries"},
        {"update_entry/dispatch/100000", "update_entry/serialise_all/100000",
         "one UPDATE_ENTRY dispatch / serialising every entry, 100 000 (target <= 0.01)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
