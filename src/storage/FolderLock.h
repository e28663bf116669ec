#pragma once

#include "storage/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillary::storage {

// The lock file in the data folder, beside the data file.
inline constexpr std::string_view kLockFileName = "quillary.lock";

// An exclusive lock on a data folder: a lock file beside the data file, held from construction to
// destruction. The system lets go of it when the process ends, however it ends (flock(2) on Unix,
// LockFileEx on Windows), so a dead holder's lock is free at once and nothing is left to clean up.
// The lock belongs to the open file, not to the process: a second FolderLock on the same file is
// refused even within one process, and the file is not inherited by programs this one starts.
//
// The file also carries a short note in which the holder says who it is and where it can be
// reached. Anyone with the file open reads it; only the holder writes it. What a note says is the
// reader's to check: the file lies in a folder other programs of the user can write to.
//
// Not thread-safe; one thread owns it.
class FolderLock final {
public:
    enum class State {
        Held,   // this object holds the lock
        Busy,   // another open file holds it; the note can be read
        Failed, // the file could not be opened or locked (see error())
    };

    // Notes longer than this are cut here when read.
    static constexpr std::size_t kMaxNote = 4096;

    // Opens `file` (creating it when missing, never its folder; a symbolic link or anything but a
    // regular file is refused) and tries once to lock it, without waiting.
    explicit FolderLock(const std::filesystem::path& file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }
    // Why the lock could not be tried; empty unless the state is Failed.
    const std::string& error() const { return m_error; }

    // Held only: replaces the note with `note`.
    Status writeNote(std::string_view note);
    // Held or Busy: the note as it stands, at most kMaxNote bytes.
    Result<std::string> readNote() const;

private:
    void fail(std::string_view what);

    std::intptr_t m_handle; // a file descriptor, or a Windows HANDLE
    State m_state = State::Failed;
    std::string m_error;
};

} // namespace quillary::storage
