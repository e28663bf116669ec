#include "storage/FolderLock.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillary::storage {

namespace {

#ifdef _WIN32
constexpr std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

// Windows keeps everyone else from reading a locked range, so the lock covers one byte far past
// any note and the note stays readable.
OVERLAPPED lockedRange() {
    OVERLAPPED range{};
    range.Offset = 0;
    range.OffsetHigh = 0x40000000; // byte 2^62
    return range;
}

HANDLE asHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string systemMessage(DWORD code) {
    return "system error " + std::to_string(code);
}
#else
constexpr std::intptr_t kNoHandle = -1;

std::string systemMessage(int code) {
    return std::strerror(code);
}
#endif

} // namespace

FolderLock::FolderLock(const std::filesystem::path& file)
    : m_handle(kNoHandle) {
#ifdef _WIN32
    // FILE_FLAG_OPEN_REPARSE_POINT: a link put in the lock file's place is opened as itself, and
    // refused below as not a regular file.
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail("cannot open the lock file: " + systemMessage(GetLastError()));
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    FILE_ATTRIBUTE_TAG_INFO kind{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &kind, sizeof kind) ||
        (kind.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        fail("the lock file is not a regular file");
        return;
    }
    OVERLAPPED range = lockedRange();
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        m_state = State::Held;
    } else if (const DWORD code = GetLastError();
               code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
        m_state = State::Busy;
    } else {
        fail("cannot lock the lock file: " + systemMessage(code));
    }
#else
    // O_CLOEXEC: a program started from here (a browser for a link) must not keep the lock.
    // O_NOFOLLOW and the check below: the note is written into a regular file of ours only.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        fail("cannot open the lock file: " + systemMessage(errno));
        return;
    }
    m_handle = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        fail("the lock file is not a regular file");
        return;
    }
    int outcome = 0;
    do {
        outcome = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (outcome != 0 && errno == EINTR);
    if (outcome == 0) {
        m_state = State::Held;
    } else if (errno == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        fail("cannot lock the lock file: " + systemMessage(errno));
    }
#endif
}

FolderLock::~FolderLock() {
    if (m_handle == kNoHandle) {
        return;
    }
    // Closing the file is what lets go of the lock.
#ifdef _WIN32
    CloseHandle(asHandle(m_handle));
#else
    ::close(static_cast<int>(m_handle));
#endif
}

void FolderLock::fail(std::string_view what) {
    m_state = State::Failed;
    m_error = std::string(what);
}

Status FolderLock::writeNote(std::string_view note) {
    if (m_state != State::Held) {
        return Error{"the data folder's lock is not held"};
    }
    if (note.size() > kMaxNote) {
        return Error{"the note is too long"};
    }
#ifdef _WIN32
    HANDLE handle = asHandle(m_handle);
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) ||
        !WriteFile(handle, note.data(), static_cast<DWORD>(note.size()), &written, nullptr) ||
        written != note.size() || !SetEndOfFile(handle)) {
        return Error{"cannot write the lock file: " + systemMessage(GetLastError())};
    }
#else
    const int fd = static_cast<int>(m_handle);
    // Written before the old note's end is cut, so that a reader never meets an empty file
    // between the two; the note marks its own end.
    std::size_t done = 0;
    while (done < note.size()) {
        const ssize_t wrote =
            ::pwrite(fd, note.data() + done, note.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return Error{"cannot write the lock file: " + systemMessage(errno)};
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::ftruncate(fd, static_cast<off_t>(note.size())) != 0) {
        return Error{"cannot write the lock file: " + systemMessage(errno)};
    }
#endif
    return success();
}

Result<std::string> FolderLock::readNote() const {
    if (m_state == State::Failed) {
        return Error{m_error};
    }
    std::string note(kMaxNote, '\0');
#ifdef _WIN32
    OVERLAPPED from{};
    DWORD read = 0;
    if (!ReadFile(asHandle(m_handle), note.data(), static_cast<DWORD>(note.size()), &read, &from) &&
        GetLastError() != ERROR_HANDLE_EOF) {
        return Error{"cannot read the lock file: " + systemMessage(GetLastError())};
    }
    note.resize(read);
#else
    std::size_t done = 0;
    while (done < note.size()) {
        const ssize_t read = ::pread(static_cast<int>(m_handle), note.data() + done,
                                     note.size() - done, static_cast<off_t>(done));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return Error{"cannot read the lock file: " + systemMessage(errno)};
        }
        if (read == 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    note.resize(done);
#endif
    return note;
}

} // namespace quillary::storage
