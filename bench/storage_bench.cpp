// Persisting many entry inserts issued without waiting (what an import or emptying a large trash
// does), through the database service, against the same inserts done straight through the
// SQLite C API in one transaction. Both write the same rows to a fresh data file.

#include "RatioReporter.h"
#include "SyntheticJournal.h"
#include "storage/DatabaseService.h"
#include "storage/Migrations.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <sqlite3.h>
#include <stdexcept>

namespace {

using namespace quillary;
using Clock = std::chrono::steady_clock;

// Number of rows each timed pass inserts on both sides. throughService also counts its answers
// against it to know when the run is over, so rows() must hold exactly this many.
constexpr std::size_t kInserts = 50'000;

// Builds the values on the first call and returns the same vector afterwards, so both benchmarks
// insert identical data. The vector lives until the program ends, which the unfinished service
// calls and bindJson's uncopied text can rely on.
const std::vector<storage::Json>& rows() {
    static const std::vector<storage::Json> all = [] {
        bench::SyntheticJournal journal;
        std::vector<storage::Json> values;
        values.reserve(kInserts);
        for (std::size_t i = 0; i < kInserts; ++i) {
            values.push_back(journal.entryValues(i));
        }
        return values;
    }();
    return all;
}

class ScratchFolder final {
public:
    ScratchFolder() {
        // mkdtemp replaces the six X characters in place, so the string must be writable and holds
        // the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillary-bench-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void throughService(benchmark::State& state) {
    for (auto _ : state) {
        ScratchFolder folder;
        storage::DatabaseService::Options options;
        // The lambda refers to folder, which is declared before the service and so is destroyed,
        // and its directory deleted, only after the service is gone.
        options.dataFolder = [&]() -> storage::Result<std::filesystem::path> {
            return folder.path();
        };
        storage::DatabaseService service(storage::programMigrations(), nullptr, options);
        std::promise<void> loaded;
        service.load(std::string(storage::kMainDatabase),
                     [&](storage::Result<std::string>) { loaded.set_value(); });
        // Waiting for the load's answer here keeps opening the database out of the measured time.
        loaded.get_future().wait();

        std::atomic<std::size_t> answered{0};
        std::atomic<std::size_t> failed{0};
        std::promise<void> done;
        const auto start = Clock::now();
        for (const auto& values : rows()) {
            service.execute(std::string(storage::kMainDatabase), bench::kInsertEntry, values,
                            [&](storage::Result<storage::ExecuteResult> r) {
                                // A failure is counted before the answer is, so once the last
                                // answer completes the promise, the failure count is final.
                                if (!r) {
                                    failed.fetch_add(1);
                                }
                                // fetch_add returns the earlier value: the last callback gets 49
                                // 999, adds 1 and matches 50 000. Exactly one callback sees that,
                                // and a promise may be set only once.
                                if (answered.fetch_add(1) + 1 == kInserts) {
                                    done.set_value();
                                }
                            });
        }
        done.get_future().wait(); // the last answer comes after its commit
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (failed.load() != 0) {
            state.SkipWithError("inserts failed");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInserts));
}

void bindJson(sqlite3_stmt* stmt, int index, const storage::Json& value) {
    if (value.is_null()) {
        sqlite3_bind_null(stmt, index);
    } else if (value.is_number()) {
        // Integers take this path too, so 3 is bound as 3.0.
        sqlite3_bind_double(stmt, index, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the value must outlive
        // the step that reads it.
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    } else {
        // Booleans, arrays and objects are stored as their JSON text, true as "true". The string
        // dies when this block ends, hence SQLITE_TRANSIENT, which has SQLite take its own copy.
        const std::string text = value.dump();
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
}

void straightCApi(benchmark::State& state) {
    for (auto _ : state) {
        ScratchFolder folder;
        const auto file = folder.path() / "quillary.db";
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, storage::createInitialTables().sql.c_str(), nullptr, nullptr, nullptr);

        // The folder, the WAL switch and the tables are ready by now; preparing the statement and
        // the commit are inside the timing.
        const auto start = Clock::now();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, bench::kInsertEntry, -1, &stmt, nullptr);
        bool ok = true;
        for (const auto& values : rows()) {
            for (int i = 0; i < 13; ++i) {
                // SQLite numbers parameters from 1 and the JSON array starts at 0, so values[12]
                // goes to parameter 13.
                bindJson(stmt, i + 1, values[static_cast<std::size_t>(i)]);
            }
            // After one failed step the short circuit skips the remaining inserts, and the run is
            // reported as an error.
            ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        sqlite3_close(db);
        if (!ok) {
            state.SkipWithError("inserts failed");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInserts));
}

BENCHMARK(throughService)
    ->Name("insert_50k/service")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(straightCApi)
    ->Name("insert_50k/c_api_one_transaction")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    rows(); // generate the journal before any timing
    // The trailing slashes end the given names just before the suffixes Google Benchmark appends,
    // such as iterations:1.
    bench::RatioReporter reporter(
        {{"insert_50k/service/", "insert_50k/c_api_one_transaction/",
          "insert_50k: service / C API in one transaction (target <= 3)"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
