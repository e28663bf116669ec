#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillary::storage {

// Daily copies of the data file, kept as `quillary-YYYY-MM-DD.db` (the UTC date the copy was
// made) in a folder of their own.
//
// A copy is an ordinary SQLite database, page for page the data file as it stood at one instant
// (rows still in the write-ahead log included), still flagged for the write-ahead log. Restoring
// one: quit the program, copy the backup over quillary.db, delete quillary.db-wal and
// quillary.db-shm if they are there, start the program.

inline constexpr int kBackupsKept = 7;

struct BackupOutcome {
    std::optional<std::filesystem::path> made;  // the backup written by this run, if any
    std::vector<std::filesystem::path> removed; // older backups deleted to keep the newest few
    std::string error;                          // empty when nothing went wrong
};

// Writes a backup of `dataFile` into `backupFolder` (created when missing) when the newest
// backup there was made 24 hours or more before `nowMillis` (milliseconds since the Unix epoch)
// or there is none, then deletes all but the newest `keep` backups by the date in their names.
//
// When a backup counts as made: the modification time this function stamps on each copy
// (`nowMillis`), as long as it falls on the date in the copy's name. A copy whose time does not
// (moved, copied or touched since) counts as made at the start of its date, and one whose time
// lies ahead of `nowMillis` (the clock was set back) is not trusted to be recent, so neither can
// hold off a backup that is due.
//
// The copy is read through a read-only connection inside one read transaction, so it is
// consistent, and in write-ahead-log mode it never holds up a writer on another connection.
// It is written under a temporary name, checked with `PRAGMA integrity_check` and only then
// renamed into place; temporaries left by an interrupted run are removed. Files in the folder
// that are not named like a backup are never touched. A missing or empty data file makes no
// backup and is no error; the data file is never written.
//
// Blocks for as long as the copy takes: call it off the interface thread. Never throws; every
// failure comes back in `error`, beside whatever did succeed.
BackupOutcome backUpIfDue(const std::filesystem::path& dataFile,
                          const std::filesystem::path& backupFolder, std::int64_t nowMillis,
                          int keep = kBackupsKept) noexcept;

// The name of the backup made on the UTC date of `nowMillis`: "quillary-YYYY-MM-DD.db".
std::string backupFileName(std::int64_t nowMillis);

} // namespace quillary::storage
