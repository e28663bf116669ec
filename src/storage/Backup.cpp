/*
 * Keeps dated copies of a SQLite data file in a folder, making a new one when no copy there is
 * less than a day old and pruning the oldest beyond a given number. The entry point catches what
 * `run` throws and reports through one outcome, into which errors are gathered as text. `run`
 * lists the folder, writes a copy if one is due, then lists again and prunes. A copy grows under a
 * temporary name, is checked, stamped and only then renamed, so a dated name stands for a finished
 * copy. Age and order come from file names and times alone, all in UTC.
 */
#include "storage/Backup.h"

#include "storage/Messages.h"
#include "storage/Sqlite.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillary::storage {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr std::int64_t kDayMillis = 24LL * 60 * 60 * 1000;
// A backup stamped a little ahead of now is taken as just made (clocks and file systems round);
// further ahead, the clock has been set back and the stamp says nothing about its age.
constexpr std::int64_t kClockSlackMillis = 10LL * 60 * 1000;

// Small steps matter when no snapshot is pinned: the source's lock is let go between them, which
// gives writers their turn.
constexpr int kPagesPerStep = 256;
constexpr auto kPause = milliseconds(10);
// How long the copy keeps waiting on a lock held elsewhere without getting any further.
constexpr auto kBusyPatience = seconds(30);
// Without a pinned snapshot (a data file not in write-ahead-log mode) each commit elsewhere
// starts the copy over; past this many, the file is too busy to copy this run.
constexpr int kMostRestarts = 50;

// The temporary prefix begins with this one too. Length and ending tell them apart: a backup's
// name has 9 + 10 + 3 = 22 characters, a temporary's 16 + 16 + 4 = 36.
constexpr std::string_view kPrefix = "quillary-";
constexpr std::string_view kSuffix = ".db";
constexpr std::string_view kTempPrefix = "quillary-backup-";
constexpr std::string_view kTempSuffix = ".tmp";
// What SQLite may leave beside a database file while or after it is open.
constexpr std::array<std::string_view, 3> kCompanions = {"-journal", "-wal", "-shm"};

// `date` comes from the name and decides order and pruning; `madeMillis` decides only whether a
// new backup is due.
struct Found {
    fs::path path;
    sys_days date;
    std::int64_t madeMillis = 0;
};

std::string utf8Name(const fs::path& path) {
    const auto name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, which `backupDate` checks first; its slices of at most four digits cannot
// overflow an int.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// The date in a backup's name, when the name is exactly "quillary-YYYY-MM-DD.db".
std::optional<sys_days> backupDate(std::string_view name) {
    // The length is settled first, so the fixed positions read below are within the name.
    if (name.size() != kPrefix.size() + 10 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    const std::string_view date = name.substr(kPrefix.size(), 10);
    if (date[4] != '-' || date[7] != '-' || !allDigits(date.substr(0, 4)) ||
        !allDigits(date.substr(5, 2)) || !allDigits(date.substr(8, 2))) {
        return std::nullopt;
    }
    const year_month_day ymd{year(number(date.substr(0, 4))),
                             month(static_cast<unsigned>(number(date.substr(5, 2)))),
                             day(static_cast<unsigned>(number(date.substr(8, 2))))};
    // Turns away well-shaped names with impossible dates, such as 2023-02-30.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return sys_days(ymd);
}

// "quillary-backup-<16 hex digits>.tmp", alone or with a companion's ending.
bool isTemporary(std::string_view name) {
    // At most one ending comes off, so a name ending in ".tmp-wal" is judged as the ".tmp" file it
    // belongs to.
    for (std::string_view ending : kCompanions) {
        if (name.ends_with(ending)) {
            name.remove_suffix(ending.size());
            break;
        }
    }
    if (name.size() != kTempPrefix.size() + 16 + kTempSuffix.size() ||
        !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) {
        return false;
    }
    const std::string_view tag = name.substr(kTempPrefix.size(), 16);
    // Lower case only, as the %016llx in `temporaryPath` writes it; the two must stay in step or
    // leftovers would go unrecognised.
    return std::all_of(tag.begin(), tag.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

fs::path temporaryPath(const fs::path& folder) {
    std::random_device device;
    // Two 32-bit draws fill the upper and lower halves of the tag. Zero padding below keeps it at
    // 16 digits even when the leading ones are zero.
    const std::uint64_t tag = (std::uint64_t(device()) << 32) ^ device();
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%016llx%.*s", int(kTempPrefix.size()), kTempPrefix.data(),
                  static_cast<unsigned long long>(tag), int(kTempSuffix.size()),
                  kTempSuffix.data());
    return folder / name;
}

std::int64_t toMillis(fs::file_time_type time) {
    // The file clock's epoch differs between platforms, so times pass through the system clock
    // before they are compared with `nowMillis`.
    return floor<milliseconds>(file_clock::to_sys(time)).time_since_epoch().count();
}

fs::file_time_type fromMillis(std::int64_t millis) {
    return file_clock::from_sys(sys_time<milliseconds>(milliseconds(millis)));
}

std::int64_t startOf(sys_days date) {
    return duration_cast<milliseconds>(date.time_since_epoch()).count();
}

sys_days dateOf(std::int64_t millis) {
    // Rounds down rather than toward zero, so -1 ms falls on 1969-12-31 and not on 1970-01-01.
    return floor<days>(sys_time<milliseconds>(milliseconds(millis)));
}

void addError(std::string& errors, std::string_view error) {
    if (!errors.empty()) {
        errors += "; ";
    }
    errors += error;
}

std::string describe(std::string_view what, const fs::path& path, const std::error_code& ec) {
    const auto text = path.u8string();
    return std::string(what) + " " + std::string(text.begin(), text.end()) + ": " + ec.message();
}

// Removes a file and whatever SQLite left beside it. Gone already counts as removed.
bool removeWithCompanions(const fs::path& path, std::string& errors) {
    // Speaks for the main file alone: a companion that cannot be removed adds an error but leaves
    // the result true.
    bool removed = true;
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        addError(errors, describe("cannot remove", path, ec));
        removed = false;
    }
    for (std::string_view ending : kCompanions) {
        fs::path companion = path;
        companion += std::string(ending);
        fs::remove(companion, ec);
        if (ec) {
            addError(errors, describe("cannot remove", companion, ec));
        }
    }
    return removed;
}

// The backups in `folder`, newest date first. Leftover temporaries are removed on the way.
std::vector<Found> scan(const fs::path& folder, std::string& errors) {
    std::vector<Found> found;
    // Gathered here and removed after the loop, since whether a directory iterator notices changes
    // made during the walk is unspecified.
    std::vector<fs::path> leftovers;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        addError(errors, describe("cannot list", folder, ec));
        return found;
    }
    // A failed increment turns the iterator into the end one, so the loop stops and `ec` is looked
    // at afterwards. The entries read until then are still returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = utf8Name(path);
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        if (isTemporary(name)) {
            leftovers.push_back(path);
            continue;
        }
        const auto date = backupDate(name);
        if (!date) {
            continue;
        }
        // Starts from midnight UTC of the named date; the file's time replaces it only when it
        // falls on that same date. A file named for 2024-05-01 and stamped 15:00 that day counts
        // as made at 15:00, but stamped 2024-05-03, perhaps by being copied, it counts as made at
        // 00:00 on 2024-05-01.
        Found backup{path, *date, startOf(*date)};
        std::error_code timeError;
        const auto stamp = it->last_write_time(timeError);
        if (!timeError && dateOf(toMillis(stamp)) == *date) {
            backup.madeMillis = toMillis(stamp);
        }
        found.push_back(std::move(backup));
    }
    if (ec) {
        addError(errors, describe("cannot list", folder, ec));
    }
    for (const auto& leftover : leftovers) {
        std::error_code removeError;
        fs::remove(leftover, removeError);
        if (removeError) {
            addError(errors, describe("cannot remove", leftover, removeError));
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.date > b.date; });
    return found;
}

// True for an empty list. A backup made exactly 24 hours ago no longer holds off a new one, while
// one made a millisecond later does. A stamp 9 minutes ahead of now still counts as recent, one 11
// minutes ahead does not.
bool isDue(const std::vector<Found>& backups, std::int64_t nowMillis) {
    return std::none_of(backups.begin(), backups.end(), [nowMillis](const Found& backup) {
        return backup.madeMillis > nowMillis - kDayMillis &&
               backup.madeMillis <= nowMillis + kClockSlackMillis;
    });
}

Result<SqliteHandle> openFile(const fs::path& path, int flags) {
    return openHandle(path, flags | SQLITE_OPEN_EXRESCODE, std::chrono::milliseconds(5000));
}

// Gives the first column of the first row. No row and a NULL both come back as an empty string,
// not as an error.
Result<std::string> firstText(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        return sqliteError(db);
    }
    StatementHandle statement(raw);
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(raw, 0);
        return std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    if (rc == SQLITE_DONE) {
        return std::string();
    }
    return sqliteError(db);
}

bool isBusy(int rc) {
    // Connections are opened with extended result codes, so the low byte is taken to get the
    // primary one: SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY.
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

Error stepError(int rc) {
    return Error{messages::database(rc, sqlite3_errstr(rc)), rc};
}

// Copies every page of `source` into `target` with SQLite's online backup.
Status copyPages(sqlite3* source, sqlite3* target) {
    auto mode = firstText(source, "PRAGMA journal_mode");
    if (!mode) {
        return std::move(mode).takeError();
    }
    // In write-ahead-log mode a read transaction held across the steps pins one snapshot: the
    // copy never starts over when another connection commits, and a reader blocks no writer.
    const bool pinned = mode.value() == "wal";
    if (pinned) {
        // BEGIN alone takes no snapshot, as SQLite defers that to the first read; the SELECT is
        // what pins it.
        if (auto st = execPlain(source, "BEGIN; SELECT count(*) FROM sqlite_schema;"); !st) {
            return st;
        }
    }
    // Ends the read transaction on each way out from here on. The returns below finish the backup
    // first, so the snapshot lasts as long as the copying.
    struct EndRead {
        sqlite3* db;
        bool active;
        ~EndRead() {
            if (active) {
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
    } endRead{source, pinned};

    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        // SQLite leaves the reason for a failed init in the destination connection, not the
        // source.
        return sqliteError(target);
    }
    int restarts = 0;
    // -1 until a first step has succeeded, so that step is not taken for a restart.
    int lastRemaining = -1;
    auto lastProgress = steady_clock::now();
    for (;;) {
        const int rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc == SQLITE_OK) {
            lastProgress = steady_clock::now();
            const int remaining = sqlite3_backup_remaining(backup);
            // The remaining count falls as pages are copied, so a rise means the copy began again.
            // With 1000 pages it goes 744, 488; a 744 after that counts as one restart. The 51st
            // gives up.
            if (lastRemaining >= 0 && remaining > lastRemaining && ++restarts > kMostRestarts) {
                sqlite3_backup_finish(backup);
                return Error{"the data file kept changing while it was being copied"};
            }
            lastRemaining = remaining;
            if (!pinned) {
                // Let a writer waiting for our shared lock in.
                std::this_thread::sleep_for(kPause);
            }
            continue;
        }
        // Busy and locked are the failures a step can be retried after. The patience runs from the
        // last step that succeeded, so a long copy that keeps moving is not cut off.
        if (isBusy(rc) && steady_clock::now() - lastProgress < kBusyPatience) {
            std::this_thread::sleep_for(kPause);
            continue;
        }
        // The backup object has to be finished on failure too, and `rc` still holds the step's own
        // error.
        sqlite3_backup_finish(backup);
        return stepError(rc);
    }
    if (const int rc = sqlite3_backup_finish(backup); rc != SQLITE_OK) {
        return stepError(rc);
    }
    return success();
}

Status checkIntegrity(const fs::path& path) {
    auto db = openFile(path, SQLITE_OPEN_READWRITE);
    if (!db) {
        return std::move(db).takeError();
    }
    auto verdict = firstText(db.value().get(), "PRAGMA integrity_check");
    if (!verdict) {
        return std::move(verdict).takeError();
    }
    // A sound database yields the single row "ok"; otherwise the rows describe problems, and the
    // first goes into the error.
    if (verdict.value() != "ok") {
        return Error{"the copy failed its integrity check: " + verdict.value()};
    }
    return success();
}

// Makes the rename of a file into `folder` survive a power cut.
void syncFolder([[maybe_unused]] const fs::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

Result<fs::path> writeBackup(const fs::path& dataFile, const fs::path& folder,
                             std::int64_t nowMillis) {
    // Placed in the destination folder so that the final rename stays within one file system.
    const fs::path temporary = temporaryPath(folder);
    // Removes the unfinished copy on an early return or exception. Its own errors are dropped in
    // favour of the one being returned; a file it cannot remove is picked up by a later `scan`.
    struct Cleanup {
        const fs::path& path;
        bool active = true;
        ~Cleanup() {
            if (active) {
                std::string ignored;
                removeWithCompanions(path, ignored);
            }
        }
    } cleanup{temporary};

    {
        // This block ends both handles' lives before the copy is reopened for checking, stamped
        // and renamed.
        auto source = openFile(dataFile, SQLITE_OPEN_READONLY);
        if (!source) {
            return std::move(source).takeError();
        }
        auto target = openFile(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!target) {
            return std::move(target).takeError();
        }
        if (auto st = copyPages(source.value().get(), target.value().get()); !st) {
            return std::move(st).takeError();
        }
    }
    if (auto st = checkIntegrity(temporary); !st) {
        return std::move(st).takeError();
    }

    // The stamp is what later runs judge the backup's age by; a failure to set it leaves the
    // time of writing, which is near enough.
    std::error_code ec;
    fs::last_write_time(temporary, fromMillis(nowMillis), ec);

    const fs::path target = folder / backupFileName(nowMillis);
    // A log left beside an older file of the same name would be played into the new one.
    for (std::string_view ending : kCompanions) {
        fs::path companion = target;
        companion += std::string(ending);
        fs::remove(companion, ec);
        if (ec) {
            return Error{describe("cannot remove", companion, ec)};
        }
    }
    // Replaces an older backup of the same date, if there is one.
    fs::rename(temporary, target, ec);
    if (ec) {
        return Error{describe("cannot rename the copy to", target, ec)};
    }
    cleanup.active = false;
    syncFolder(folder);
    return target;
}

void run(const fs::path& dataFile, const fs::path& folder, std::int64_t nowMillis, int keep,
         BackupOutcome& outcome) {
    std::error_code ec;
    const auto status = fs::status(dataFile, ec);
    // Asked before `ec`, which a missing file may set as well. A missing or empty data file ends
    // the run without an error and before any pruning, so losing the data does not cost old
    // backups.
    if (status.type() == fs::file_type::not_found) {
        return;
    }
    if (ec) {
        addError(outcome.error, describe("cannot look at", dataFile, ec));
        return;
    }
    if (status.type() != fs::file_type::regular) {
        const auto text = dataFile.u8string();
        addError(outcome.error, "not a file: " + std::string(text.begin(), text.end()));
        return;
    }
    const auto size = fs::file_size(dataFile, ec);
    if (ec) {
        addError(outcome.error, describe("cannot look at", dataFile, ec));
        return;
    }
    if (size == 0) {
        return;
    }
    // Names carry four-digit years.
    if (nowMillis < startOf(sys_days(year(1) / 1 / 1)) ||
        nowMillis >= startOf(sys_days(year(10000) / 1 / 1))) {
        // A year of 10000 would make the name 23 characters long, and `backupDate` would no longer
        // recognise it.
        addError(outcome.error, "the clock is out of range");
        return;
    }

    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        addError(outcome.error, describe("cannot create", folder, ec));
        return;
    }

    const auto before = scan(folder, outcome.error);
    if (isDue(before, nowMillis)) {
        auto made = writeBackup(dataFile, folder, nowMillis);
        if (made) {
            outcome.made = std::move(made).value();
        } else {
            addError(outcome.error, "backup failed: " + made.error());
        }
    }

    // Listed again so that a backup just made is counted. This runs after a failed backup too, but
    // then the newest existing ones are what is kept.
    const auto backups = scan(folder, outcome.error);
    // A `keep` below 1 is taken as 1, so the newest backup stays. With `keep` 3 and five backups,
    // indexes 3 and 4, the two oldest, go.
    for (std::size_t i = std::size_t(std::max(keep, 1)); i < backups.size(); ++i) {
        if (removeWithCompanions(backups[i].path, outcome.error)) {
            outcome.removed.push_back(backups[i].path);
        }
    }
}

} // namespace

// The date is the UTC one, matching how `scan` compares a stamp with a name; 0 gives
// "quillary-1970-01-01.db".
std::string backupFileName(std::int64_t nowMillis) {
    const year_month_day ymd(dateOf(nowMillis));
    char name[48];
    std::snprintf(name, sizeof name, "quillary-%04d-%02u-%02u.db", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()));
    return name;
}

BackupOutcome backUpIfDue(const fs::path& dataFile, const fs::path& backupFolder,
                          std::int64_t nowMillis, int keep) noexcept {
    // Lives outside the try block and is filled in as `run` goes, so what was made or removed
    // before an exception is still reported.
    BackupOutcome outcome;
    try {
        run(dataFile, backupFolder, nowMillis, keep, outcome);
    } catch (const std::exception& e) {
        addError(outcome.error, e.what());
    } catch (...) {
        addError(outcome.error, "backup failed");
    }
    return outcome;
}

} // namespace quillary::storage
