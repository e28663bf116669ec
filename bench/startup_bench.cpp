// The program's own start on the 100 000-entry journal, measured from outside, every run in a
// fresh process started with fork and exec:
//  - exec to the end of the load, and exec to the first copy of the loaded state on disk (the
//    mirror), against a plain C read of the same rows (startup_plain_read, also started afresh);
//  - the peak memory (VmHWM) above the program's own on an empty journal, against the data
//    file's size;
//  - the processor time (user and system) of the first 10 s, against the plain read's.
//
// The program runs on Qt's offscreen platform with a data folder of its own (XDG_CONFIG_HOME)
// holding a fresh copy of the journal each run, so the journal the other benchmarks share is
// never written; it tells its own instants through QUILLARY_STARTUP_REPORT. A backup made today
// is put beside each copy: the daily backup would otherwise copy the whole data file during
// every measured start, which a real start does once a day at most.
//
// startup_bench [--program PATH] [--reader PATH] [--runs N] [--entries N]
// The program defaults to ../quillary beside this binary's folder, the reader to this folder.

#include "JournalFixture.h"
#include "storage/Backup.h"
#include "storage/DataFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillary;

constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kCpuWindowNs = 10 * kNsPerSecond; // the processor time sampled at 10 s
constexpr std::int64_t kGiveUpNs = 300 * kNsPerSecond;   // no load or mirror by then: failed
constexpr int kEmptyRuns = 3;

std::int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

double toMs(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

struct Options {
    fs::path program;
    fs::path reader;
    int runs = 5;
    std::size_t entries = 100000;
};

bool copyIfThere(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) {
        return true;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
        return false;
    }
    // On disk before the run, so that the program does not share the disk with its write-back.
    if (const int fd = open(to.c_str(), O_RDONLY); fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

// A data folder for one run: the journal's files when `journal` is given (else nothing, an
// empty journal), and a backup made today so that none is due.
bool prepareDataFolder(const fs::path& dataFolder, const fs::path* journal) {
    std::error_code ec;
    fs::create_directories(dataFolder / "backups", ec);
    if (ec) {
        std::fprintf(stderr, "cannot make %s: %s\n", dataFolder.c_str(), ec.message().c_str());
        return false;
    }
    const auto nowMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    std::ofstream(dataFolder / "backups" / storage::backupFileName(nowMillis));
    if (!journal) {
        return true;
    }
    for (const char* name :
         {"quillary.db", "quillary.db-wal", "quillary-state.json", "quillary-state.pending"}) {
        if (!copyIfThere(*journal / name, dataFolder / name)) {
            return false;
        }
    }
    return true;
}

// This process's environment with `overrides` ("NAME=value") in place of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> result;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            const auto name = o.substr(0, o.find('=') + 1);
            return text.substr(0, name.size()) == name;
        });
        if (!replaced) {
            result.emplace_back(text);
        }
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

// Starts `program` with `args` and `environment`; its standard output goes to `outFd` and its
// diagnostics to `errFd` (left alone when negative).
pid_t launch(const fs::path& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, int outFd, int errFd) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (outFd >= 0) {
            dup2(outFd, STDOUT_FILENO);
        }
        if (errFd >= 0) {
            dup2(errFd, STDERR_FILENO);
        }
        execve(program.c_str(), argv.data(), envp.data());
        std::_Exit(127);
    }
    return child;
}

struct PlainRun {
    double doneMs = 0;
    double cpuSeconds = 0;
};

std::optional<PlainRun> runPlainRead(const fs::path& reader, const fs::path& dataFile) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const std::int64_t start = nowNs();
    const pid_t child = launch(reader, {dataFile.string()}, environmentWith({}), fds[1], -1);
    close(fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the plain read failed: %s\n", output.c_str());
        return std::nullopt;
    }
    long long done = 0;
    if (std::sscanf(output.c_str(), "done %lld", &done) != 1) {
        return std::nullopt;
    }
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return PlainRun{toMs(done - start), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// User and system time of a running process, from /proc/<pid>/stat.
std::optional<double> cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')'); // the command name may hold spaces
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; fields >> field; ++i) { // fields are numbered from 1; the state is the 3rd
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
            return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    return std::nullopt;
}

// The peak resident size of a running process in KiB, from /proc/<pid>/status.
long peakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

struct ProgramRun {
    double loadMs = 0;
    double mirrorMs = 0;
    double cpuSeconds = 0; // in the first 10 s
    double peakMiB = 0;
};

void printTail(const fs::path& log) {
    std::ifstream file(log);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "its diagnostics:\n%s\n",
                 text.substr(text.size() > 2000 ? text.size() - 2000 : 0).c_str());
}

// Ends the program as a logout would, and waits for it; whether it ended with status 0.
bool terminate(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    const std::int64_t asked = nowNs();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (nowNs() - asked > 60 * kNsPerSecond) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the program with `configHome` as its XDG_CONFIG_HOME, waits for its load and first
// mirror and for the 10 s of processor time, then ends it.
std::optional<ProgramRun> runProgram(const fs::path& program, const fs::path& configHome) {
    const auto report = configHome / "startup-report";
    const auto log = configHome / "diagnostics.log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto environment =
        environmentWith({"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + configHome.string(),
                         "QUILLARY_STARTUP_REPORT=" + report.string()});

    const std::int64_t start = nowNs();
    const pid_t pid = launch(program, {}, environment, logFd, logFd);
    close(logFd);
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    std::optional<std::int64_t> loaded;
    std::optional<std::int64_t> mirrored;
    std::optional<double> cpu;
    long peak = -1;
    std::string failure;
    while (failure.empty() && !(cpu && mirrored)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::int64_t elapsed = nowNs() - start;
        if (!cpu && elapsed >= kCpuWindowNs) {
            cpu = cpuSeconds(pid);
            peak = peakKilobytes(pid);
        }
        std::ifstream lines(report);
        std::string what;
        long long at = 0;
        while (lines >> what >> at) {
            if (what == "load") {
                loaded = at;
            } else if (what == "mirror") {
                mirrored = at;
            } else if (what == "mirror-failed") {
                failure = "the first mirror could not be stored";
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            printTail(log);
            std::fprintf(stderr, "the program ended early (status %d)\n", status);
            return std::nullopt;
        }
        if (elapsed > kGiveUpNs) {
            failure = loaded ? "no mirror written" : "the load did not end";
        }
    }
    if (failure.empty()) {
        peak = std::max(peak, peakKilobytes(pid)); // the mirror may have come after 10 s
    }
    const bool endedWell = terminate(pid);
    if (!failure.empty() || !endedWell || !loaded || !cpu || peak < 0) {
        printTail(log);
        std::fprintf(stderr, "the run failed: %s\n",
                     failure.empty() ? "the program did not end with status 0 on SIGTERM"
                                     : failure.c_str());
        return std::nullopt;
    }
    return ProgramRun{toMs(*loaded - start), toMs(*mirrored - start), *cpu,
                      static_cast<double>(peak) / 1024.0};
}

// Whether two files hold the same bytes.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    if (!x || !y) {
        return false;
    }
    std::vector<char> bx(1 << 20);
    std::vector<char> by(1 << 20);
    while (x && y) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount() ||
            std::memcmp(bx.data(), by.data(), static_cast<std::size_t>(x.gcount())) != 0) {
            return false;
        }
    }
    return !x && !y;
}

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

void printRow(const char* what, const std::vector<double>& values, const char* unit) {
    const Spread s = spreadOf(values);
    const int digits = std::strcmp(unit, "s") == 0 ? 2 : 1;
    std::printf("  %-46s %9.*f %-3s [%.*f .. %.*f]\n", what, digits, s.median, unit, digits, s.low,
                digits, s.high);
}

// "100 000", as the other benchmarks write their sizes.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), " ");
    }
    return digits;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    options.program = here.parent_path() / "quillary";
    options.reader = here / "startup_plain_read";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (arg == "--program") {
            options.program = value;
        } else if (arg == "--reader") {
            options.reader = value;
        } else if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(value));
        } else if (arg == "--entries") {
            options.entries = std::strtoul(value, nullptr, 10);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int measure(const Options& options) {
    for (const auto& binary : {options.program, options.reader}) {
        if (access(binary.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s is not there: build it first\n", binary.c_str());
            return 1;
        }
    }
    const std::size_t entries = options.entries;
    if (!bench::inChild([entries] { bench::journalWithMirror(entries); })) {
        std::fprintf(stderr, "could not make the journal\n");
        return 1;
    }
    const fs::path journal = bench::journalFolder(entries);
    const double fileMiB = static_cast<double>(fs::file_size(journal / "quillary.db")) / 1048576.0;

    std::string pattern = (fs::temp_directory_path() / "quillary-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const auto dataFolderIn = [](const fs::path& configHome) {
        return configHome / std::string(storage::kApplicationId);
    };
    int result = 0;
    [&] {
        // The plain read has a copy of its own, made once; a first read, untimed, brings the
        // reader and its libraries into memory as earlier runs of the program do for it.
        const fs::path plainFolder = work / "plain";
        fs::create_directories(plainFolder);
        if (!copyIfThere(journal / "quillary.db", plainFolder / "quillary.db") ||
            !copyIfThere(journal / "quillary.db-wal", plainFolder / "quillary.db-wal") ||
            !runPlainRead(options.reader, plainFolder / "quillary.db")) {
            result = 1;
            return;
        }

        std::fprintf(stderr, "the program on an empty journal, %d runs\n", kEmptyRuns);
        std::vector<double> emptyPeak;
        for (int i = 0; i < kEmptyRuns; ++i) {
            const fs::path home = work / ("empty-" + std::to_string(i));
            if (!prepareDataFolder(dataFolderIn(home), nullptr)) {
                result = 1;
                return;
            }
            const auto run = runProgram(options.program, home);
            if (!run) {
                result = 1;
                return;
            }
            emptyPeak.push_back(run->peakMiB);
            fs::remove_all(home);
        }

        std::vector<double> plainMs, plainCpu, loadMs, mirrorMs, cpu, peak, peakAbove;
        bool mirrorKept = true;
        for (int i = 0; i < options.runs; ++i) {
            const fs::path home = work / ("run-" + std::to_string(i));
            if (!prepareDataFolder(dataFolderIn(home), &journal)) {
                result = 1;
                return;
            }
            // Paired run by run: this machine's speed drifts from minute to minute.
            const auto plain = runPlainRead(options.reader, plainFolder / "quillary.db");
            const auto run = runProgram(options.program, home);
            if (!plain || !run) {
                result = 1;
                return;
            }
            std::fprintf(stderr,
                         "run %d: plain read %.0f ms; load %.0f ms, mirror %.0f ms, "
                         "peak %.0f MiB, %.2f s of processor in 10 s\n",
                         i + 1, plain->doneMs, run->loadMs, run->mirrorMs, run->peakMiB,
                         run->cpuSeconds);
            mirrorKept = mirrorKept && sameBytes(dataFolderIn(home) / "quillary-state.json",
                                                 journal / "quillary-state.json");
            plainMs.push_back(plain->doneMs);
            plainCpu.push_back(plain->cpuSeconds);
            loadMs.push_back(run->loadMs);
            mirrorMs.push_back(run->mirrorMs);
            cpu.push_back(run->cpuSeconds);
            peak.push_back(run->peakMiB);
            fs::remove_all(home);
        }
        const double emptyMedian = spreadOf(emptyPeak).median;
        for (const double p : peak) {
            peakAbove.push_back(p - emptyMedian);
        }

        const std::string count = grouped(entries);
        std::printf("\nstart-up on %s entries (%.1f MiB data file), %d fresh processes each; "
                    "median [lowest .. highest]\n",
                    count.c_str(), fileMiB, options.runs);
        printRow("plain C read, exec to done", plainMs, "ms");
        printRow("program, exec to load done", loadMs, "ms");
        printRow("program, exec to first mirror on disk", mirrorMs, "ms");
        printRow("plain C read, processor time", plainCpu, "s");
        printRow("program, processor time in the first 10 s", cpu, "s");
        printRow("program on an empty journal, peak RSS", emptyPeak, "MiB");
        printRow("program, peak RSS", peak, "MiB");
        printRow("program, peak RSS above an empty journal's", peakAbove, "MiB");
        std::printf("  mirror after each run: %s\n",
                    mirrorKept ? "byte for byte the journal's"
                               : "DIFFERS from the journal's (written by state_bench)");

        const double plain = spreadOf(plainMs).median;
        const double plainCpuMedian = spreadOf(plainCpu).median;
        std::printf("\n");
        std::printf("start-up, exec to load done / plain C read, %s entries (target <= 2) = "
                    "%.4f\n",
                    count.c_str(), spreadOf(loadMs).median / plain);
        std::printf("start-up, exec to first mirror / plain C read, %s entries (target <= 5) = "
                    "%.4f\n",
                    count.c_str(), spreadOf(mirrorMs).median / plain);
        std::printf("start-up, peak RSS above an empty journal's / data file size "
                    "(target <= 1.5) = %.4f\n",
                    spreadOf(peakAbove).median / fileMiB);
        std::printf("start-up, processor time in the first 10 s / plain C read's (aim <= 10) = "
                    "%.4f\n",
                    spreadOf(cpu).median / plainCpuMedian);
    }();
    std::error_code ec;
    fs::remove_all(work, ec);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--program PATH] [--reader PATH] [--runs N] [--entries N]\n",
                     argv[0]);
        return 2;
    }
    return measure(*options);
}
