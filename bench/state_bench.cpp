// The journal's state side on synthetic journals of 10 000 and 100 000 entries:
//  - start-up load (three selects through the service, rows mapped into the store) against a
//    plain C reading of the same rows, each repeat in a process of its own;
//  - one "UPDATE_ENTRY" dispatch (reducer and synchroniser run) against serialising every entry;
//  - one "UPDATE_ENTRY" at 100 000 entries made durable: the time from its dispatch until the
//    copy holding it is on disk (the moment the window says it is saved), median of 20, and the
//    bytes the program writes for it, database included;
//  - one undo of an "UPDATE_ENTRY" at 100 000 entries against the dispatch itself;
//  - start-up load with a change log of 10 000 changes beside the copy against one without;
//  - with --peak-memory N: the peak memory of loading N entries against the data file's size,
//    and what 200 steps of undo history add to the peak of a run that made them.

#include "JournalFixture.h"
#include "PlainRead.h"
#include "RatioReporter.h"
#include "state/ChangeLog.h"
#include "state/JsonWriter.h"
#include "state/Records.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace quillary;
using bench::inChild;
using bench::journalFolder;
using bench::journalWithMirror;
using bench::Running;
using Clock = std::chrono::steady_clock;

// Runs `timed` in a fresh child process, which measures itself and sends its seconds back
// through a pipe: each repeat faults in its own memory, as a start of the program does.
// Nothing when the child failed (a negative time from it counts as failing).
std::optional<double> timedInChild(const std::function<double()>& timed) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        const double seconds = timed();
        const bool sent = write(fds[1], &seconds, sizeof seconds) == sizeof seconds;
        std::fflush(nullptr);
        std::_Exit(sent ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    const bool received = read(fds[0], &seconds, sizeof seconds) == sizeof seconds;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || seconds < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return seconds;
}

void startupLoad(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    if (!inChild([entries] { journalWithMirror(entries); })) {
        state.SkipWithError("could not make the journal");
        return;
    }
    for (auto _ : state) {
        const auto seconds = timedInChild([entries]() -> double {
            Running running(journalFolder(entries));
            const auto start = Clock::now();
            running.load();
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            return running.store.state().entries->size() == entries ? elapsed : -1.0;
        });
        if (!seconds) {
            state.SkipWithError("the load failed or found the wrong number of entries");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

void plainCRead(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    if (!inChild([entries] { journalFolder(entries); })) {
        state.SkipWithError("could not make the journal");
        return;
    }
    const auto file = journalFolder(entries) / "quillary.db";
    for (auto _ : state) {
        const auto seconds = timedInChild([&file]() -> double {
            const auto start = Clock::now();
            const std::size_t bytes = bench::plainRead(file.c_str());
            benchmark::DoNotOptimize(bytes);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            return bytes > 0 ? elapsed : -1.0;
        });
        if (!seconds) {
            state.SkipWithError("the plain read failed");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

void updateDispatch(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    journalWithMirror(entries);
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
    running.settle(); // the journal is shared: left with its copy and database agreeing
}

// The same change, each time taken back: what one undo costs, the state restored through the
// reducer and the synchroniser with its event-log record.
void undoDispatch(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    journalWithMirror(entries);
    Running running(journalFolder(entries));
    running.load();
    int round = 0;
    const auto edit = [&] {
        const auto& list = *running.store.state().entries;
        auto changed = std::make_shared<state::Entry>(*list[list.size() / 2]);
        changed->title = "Правка " + std::to_string(++round);
        running.store.dispatch(state::actions::UpdateEntry{changed});
    };
    edit();
    running.store.undo();
    for (auto _ : state) {
        edit();
        const auto start = Clock::now();
        running.store.undo();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    running.settle();
}

void serialiseEveryEntry(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    journalWithMirror(entries);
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

// A private copy of the 100 000-entry journal, its local copy whole and agreeing with the data
// file: the benchmarks that change it leave the shared one alone.
std::filesystem::path privateJournal(const std::string& name) {
    const auto& source = journalWithMirror(100000);
    const auto target = std::filesystem::temp_directory_path() / ("quillary-bench-" + name);
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    for (const char* file : {"quillary.db", "quillary-state.json"}) {
        std::filesystem::copy_file(source / file, target / file);
    }
    return target;
}

// Bytes this process has handed to write(2) so far, every thread's and every file's.
long long bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return -1;
}

void updateDurable(benchmark::State& state) {
    const auto folder = privateJournal("durable");
    std::vector<double> times;
    long long bytes = 0;
    {
        Running running(folder);
        running.load();
        running.settle(); // the start's whole copy is written
        int round = 0;
        for (auto _ : state) {
            const auto& list = *running.store.state().entries;
            auto changed = std::make_shared<state::Entry>(
                *list[(list.size() / 3 + 7919 * round) % list.size()]);
            changed->title = "Правка " + std::to_string(++round);
            changed->content = "<p>Новый текст записи " + std::to_string(round) + "</p>";
            const long long before = bytesWritten();
            const auto start = Clock::now();
            running.store.dispatch(state::actions::UpdateEntry{changed});
            bool durable = false;
            running.store.afterStored([&durable](const auto&) { durable = true; });
            running.queue.pumpUntil([&durable] { return durable; });
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(seconds);
            times.push_back(seconds);
            running.settle(); // and in the database
            bytes += bytesWritten() - before;
        }
    }
    std::sort(times.begin(), times.end());
    const auto rounds = static_cast<long long>(times.size());
    std::printf("one UPDATE_ENTRY at 100 000 entries: durable after %.2f ms (median of %lld, "
                "target <= 50), %.1f KiB written with the database's share (target <= 1024)\n",
                times[times.size() / 2] * 1000.0, rounds,
                static_cast<double>(bytes) / static_cast<double>(rounds) / 1024.0);
    std::filesystem::remove_all(folder);
}

// Two private journals, one with a change log of 10 000 changes beside its copy (as a run that
// ended without folding it leaves it), one without.
const std::filesystem::path& journalWithLog(bool withLog) {
    static const std::filesystem::path without = privateJournal("without-log");
    static const std::filesystem::path with = [] {
        const auto folder = privateJournal("with-log");
        inChild([&folder] {
            std::vector<std::string> lines;
            {
                Running running(folder);
                running.load();
                running.settle();
                const auto& list = *running.store.state().entries;
                for (std::size_t k = 0; k < 10000; ++k) {
                    state::Entry changed = *list[k * 7 % list.size()];
                    changed.title = "Правка " + std::to_string(k);
                    std::string payload = "{\"entries\":{\"put\":[";
                    state::json::append(payload, changed);
                    payload += "]},\"pending\":false}";
                    lines.push_back(state::changelog::frame(payload));
                }
            }
            std::ofstream log(folder / "quillary-state.changes", std::ios::app | std::ios::binary);
            for (const auto& line : lines) {
                log << line;
            }
        });
        std::printf(
            "change log beside the copy: %.1f MiB\n",
            static_cast<double>(std::filesystem::file_size(folder / "quillary-state.changes")) /
                1048576.0);
        return folder;
    }();
    {
        // The journal without a log is the same journal, started and settled once.
        static const bool settled = inChild([] {
            Running running(without);
            running.load();
            running.settle();
        });
        (void)settled;
    }
    return withLog ? with : without;
}

void startupWithLog(benchmark::State& state) {
    const bool withLog = state.range(0) > 0;
    const auto& folder = journalWithLog(withLog);
    // Each start gets its own copy of the folder: a start writes a new whole copy of the journal
    // once it has loaded, which takes the log in.
    const auto scratch = std::filesystem::temp_directory_path() / "quillary-bench-start";
    for (auto _ : state) {
        std::filesystem::remove_all(scratch);
        std::filesystem::copy(folder, scratch);
        ::sync(); // the copy's writing is not timed with the start

        const auto seconds = timedInChild([&scratch]() -> double {
            Running running(scratch);
            const auto start = Clock::now();
            running.load();
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            return running.store.state().entries->size() == 100000 ? elapsed : -1.0;
        });
        if (!seconds) {
            state.SkipWithError("the load failed or found the wrong number of entries");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    std::filesystem::remove_all(scratch);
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
BENCHMARK(undoDispatch)
    ->Name("undo/dispatch")
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(updateDurable)
    ->Name("update_entry/durable")
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(startupWithLog)
    ->Name("load/change_log")
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(5)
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

// The peak memory of a run at 100 000 entries that loads the journal and makes 200 changes of
// entries spread over it, in KiB, with the history of those changes kept or dropped after each.
std::optional<double> peakWithEdits(bool keepHistory) {
    const auto folder = privateJournal(keepHistory ? "history" : "no-history");
    const auto peak = timedInChild([&folder, keepHistory]() -> double {
        Running running(folder);
        running.load();
        running.settle();
        for (int round = 0; round < 200; ++round) {
            const auto& list = *running.store.state().entries;
            auto changed =
                std::make_shared<state::Entry>(*list[(7919u * round + 13u) % list.size()]);
            changed->title = "Правка " + std::to_string(round);
            changed->content = "<p>Новый текст записи " + std::to_string(round) + "</p>";
            running.store.dispatch(state::actions::UpdateEntry{changed});
            if (!keepHistory) {
                running.store.forgetHistory();
            }
            running.settle();
        }
        if (keepHistory && running.store.history().size() != 200) {
            return -1.0;
        }
        return static_cast<double>(statusKilobytes("VmHWM:"));
    });
    std::filesystem::remove_all(folder);
    return peak;
}

void historyPeak() {
    const auto without = peakWithEdits(false);
    const auto with = peakWithEdits(true);
    if (!without || !with) {
        std::fprintf(stderr, "the history's peak could not be measured\n");
        return;
    }
    std::printf("peak memory of a run at 100 000 entries with 200 changes: %.1f MiB with their "
                "history, %.1f MiB without (%+.2f %%, target <= 5 %%)\n",
                *with / 1024.0, *without / 1024.0, (*with / *without - 1.0) * 100.0);
}

// Measured in a process that has done nothing else: the journal is made by a child first.
int peakMemory(std::size_t entries) {
    if (!inChild([entries] { journalWithMirror(entries); })) {
        std::fprintf(stderr, "could not make the journal\n");
        return 1;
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
        running.sync.flush(); // the first mirror write
        const double settledMb = static_cast<double>(statusKilobytes("VmHWM:") - before) / 1024.0;
        std::printf("peak memory once the first mirror write is done: %.1f MiB (%.2fx)\n",
                    settledMb, settledMb / fileMb);
    }
    if (entries == 100000) {
        historyPeak();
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
        {"load/change_log/10000", "load/change_log/0",
         "start-up load with a change log of 10 000 changes / without one (target <= 1.2)"},
        {"undo/dispatch/100000", "update_entry/dispatch/100000",
         "one undo / one UPDATE_ENTRY dispatch, 100 000 entries (target <= 2)"},
        {"update_entry/dispatch/100000", "update_entry/serialise_all/100000",
         "one UPDATE_ENTRY dispatch / serialising every entry, 100 000 (target <= 0.01)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
