/*
 * Checks that a FolderLock keeps out a second holder, both within one process and across
 * processes, and that it refuses paths which are not plain files. The first test moves one lock
 * file through successive holders, so its steps depend on their order: each expected note is the
 * one left by the step before. A forked child stands in for a holder that dies without cleaning
 * up.
 */
#include "storage/FolderLock.h"

#include "Support.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillary::storage {
namespace {

using test::TempFolder;
using State = FolderLock::State;

// A process of its own that takes the lock on `file`, writes `note`, says so on a pipe and waits
// to be killed.
class OtherHolder final {
public:
    OtherHolder(const std::filesystem::path& file, const std::string& note) {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ends[0]);
            FolderLock lock(file);
            const char told = lock.state() == State::Held && lock.writeNote(note) ? 'y' : 'n';
            (void)!write(ends[1], &told, 1);
            // The child must never leave this constructor, or it would carry on running the test
            // as a second copy.
            for (;;) {
                pause();
            }
        }
        // With the parent's write end closed, a child that dies before reporting gives end of
        // file, so the read below returns 0 instead of blocking.
        close(ends[1]);
        char told = 'n';
        m_holds = m_pid > 0 && read(ends[0], &told, 1) == 1 && told == 'y';
        close(ends[0]);
    }
    ~OtherHolder() { kill(); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    bool holds() const { return m_holds; }
    // SIGKILL: nothing of the program runs on its way out.
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // Waiting until the child is gone means its descriptors are closed before the caller
            // tries the lock.
            waitpid(m_pid, nullptr, 0);
            // Makes a second call do nothing, as when the destructor follows an explicit kill().
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

TEST(FolderLockTest, HeldOnceAtATimeAndFreedWhenItsHolderIsKilled) {
    TempFolder folder;
    const auto file = folder.path() / std::string(kLockFileName);
    {
        FolderLock lock(file);
        ASSERT_EQ(lock.state(), State::Held) << lock.error();
        ASSERT_TRUE(lock.writeNote("a longer note from the first holder\n"));
        // Shorter than the first note, so any leftover tail of it would show up in the read below.
        ASSERT_TRUE(lock.writeNote("short\n"));
        // A second open file, even in this process, is refused, and reads the note whole.
        FolderLock again(file);
        EXPECT_EQ(again.state(), State::Busy);
        EXPECT_FALSE(again.writeNote("not mine\n"));
        ASSERT_TRUE(again.readNote());
        EXPECT_EQ(again.readNote().value(), "short\n");
    }
    {
        FolderLock lock(file); // the first let go when it was destroyed
        EXPECT_EQ(lock.state(), State::Held);
    }

    OtherHolder other(file, "the other process\n");
    ASSERT_TRUE(other.holds());
    {
        FolderLock refused(file);
        EXPECT_EQ(refused.state(), State::Busy);
        EXPECT_EQ(refused.readNote().value(), "the other process\n");
    }
    other.kill();
    FolderLock taken(file);
    EXPECT_EQ(taken.state(), State::Held);
    EXPECT_EQ(taken.readNote().value(), "the other process\n"); // until the new holder writes
}

TEST(FolderLockTest, OnlyARegularFileOfItsOwnIsTaken) {
    TempFolder folder;
    // Never created, so the link dangles and opening through it with creation allowed would make
    // this file.
    const auto target = folder.path() / "elsewhere";
    const auto link = folder.path() / "link.lock";
    std::filesystem::create_symlink(target, link);
    const auto fifo = folder.path() / "fifo.lock";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto missingFolder = folder.path() / "missing" / "quillary.lock";

    for (const auto& file : {link, fifo, folder.path(), missingFolder}) {
        FolderLock lock(file);
        EXPECT_EQ(lock.state(), State::Failed) << file;
        EXPECT_FALSE(lock.error().empty());
        EXPECT_FALSE(lock.writeNote("x\n"));
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "the link was followed";
    EXPECT_FALSE(std::filesystem::exists(missingFolder.parent_path()));
}

} // namespace
} // namespace quillary::storage
