/*
 * Settles at start who may use a data folder. claimDataFolder takes the lock first, then starts
 * listening, then writes a note that tells later starts where to ask; a claim marked heldElsewhere
 * is what deferToHolder works on. That one asks through the note and, failing an answer, runs its
 * own event loop around a notice window.
 */
#include "shell/FolderClaim.h"

#include "shell/AlreadyOpenWindow.h"
#include "shell/SignalBridge.h"
#include "storage/FolderLock.h"
#include "ui/theme/Fonts.h"

#include <QApplication>
#include <system_error>

namespace quillary::shell {

// Defined here, where FolderLock is a complete type, as unique_ptr needs to destroy it.
FolderClaim::FolderClaim() = default;
FolderClaim::~FolderClaim() = default;
FolderClaim::FolderClaim(FolderClaim&&) noexcept = default;
FolderClaim& FolderClaim::operator=(FolderClaim&&) noexcept = default;

FolderClaim claimDataFolder(const std::filesystem::path& folder, const Diagnostic& diagnostic) {
    FolderClaim claim;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        // No lock and heldElsewhere false: not a sign of another holder.
        return claim;
    }
    auto lock = std::make_unique<storage::FolderLock>(folder / std::string(storage::kLockFileName));
    switch (lock->state()) {
    case storage::FolderLock::State::Failed:
        diagnostic("Failed to lock the data folder: " + lock->error());
        return claim;
    case storage::FolderLock::State::Busy:
        // Kept though not held: deferToHolder reads the holder's note through it.
        claim.lock = std::move(lock);
        claim.heldElsewhere = true;
        return claim;
    case storage::FolderLock::State::Held:
        break;
    }
    // The listener comes before the note, which carries the addresses it managed to open.
    claim.listener = std::make_unique<ActivationListener>(activationSocketPath(folder), diagnostic);
    if (const auto written = lock->writeNote(formatNote(claim.listener->note())); !written) {
        diagnostic("Failed to write the lock file: " + written.error());
    }
    claim.lock = std::move(lock);
    return claim;
}

int deferToHolder(const FolderClaim& claim, const std::filesystem::path& folder,
                  const Diagnostic& diagnostic) {
    // claim.lock must be set here, as it is when claimDataFolder sets heldElsewhere.
    if (askHolderToComeForward(*claim.lock, activationSocketPath(folder), kHolderPatience)) {
        diagnostic("The journal is open in another copy of the program: its window was brought "
                   "forward");
        return 0;
    }
    diagnostic("The journal is open in another copy of the program, which did not answer");
    ui::theme::loadFonts();
    AlreadyOpenWindow window;
    window.setAttribute(Qt::WA_QuitOnClose);
    SignalBridge bridge;
    QObject::connect(&bridge, &SignalBridge::terminationRequested, &window, &QWidget::close);
    window.show();
    window.activateWindow();
    QApplication::exec();
    return 0;
}

} // namespace quillary::shell
