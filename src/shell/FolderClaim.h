#pragma once

#include "shell/SingleInstance.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quillary::storage {
class FolderLock;
}

namespace quillary::shell {

// How long a second start waits for the running program to answer before it says that the
// journal is open elsewhere.
inline constexpr std::chrono::milliseconds kHolderPatience{1500};

// The data folder as this start found it: this program's alone, another's, or not lockable.
struct FolderClaim final {
    FolderClaim();
    ~FolderClaim();
    FolderClaim(FolderClaim&&) noexcept;
    FolderClaim& operator=(FolderClaim&&) noexcept;

    // Open while this program holds the folder (until the claim is destroyed), or while it asks
    // the holder to come forward.
    std::unique_ptr<storage::FolderLock> lock;
    // Where this program listens for later starts; only while it holds the folder.
    std::unique_ptr<ActivationListener> listener;
    // Another program holds the folder: this one is to touch nothing and end.
    bool heldElsewhere = false;
};

using Diagnostic = std::function<void(const std::string&)>;

// Creates the data folder when missing and locks it before anything in it is read or written;
// once held, the lock file names this program and where it listens. A folder that cannot be
// made is left to the database's load to report; a lock file that cannot be opened or locked is
// reported here, and the program runs without the lock (a folder in which that file cannot be
// made holds no copy or log this program could write either).
FolderClaim claimDataFolder(const std::filesystem::path& folder, const Diagnostic& diagnostic);

// The folder is held elsewhere: asks the holder to bring its window forward, and when it does not
// answer within kHolderPatience shows AlreadyOpenWindow until it is closed (or a termination
// signal comes). The process's exit status: 0 either way, since the user's request to see the
// journal has been answered (by the other window, or by saying why there is none); a failure
// status is kept for a program that could not run.
int deferToHolder(const FolderClaim& claim, const std::filesystem::path& folder,
                  const Diagnostic& diagnostic);

} // namespace quillary::shell
