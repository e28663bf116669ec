#include "state/Mirror.h"

#include "state/ChangeLog.h"
#include "state/Dates.h"
#include "state/JsonDepth.h"
#include "state/JsonWriter.h"
#include "state/MirrorFiles.h"
#include "state/MirrorStream.h"
#include "storage/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillary::state {

using namespace mirrorfiles;

namespace {

constexpr const char* kFileName = "quillary-state.json";
constexpr const char* kPendingName = "quillary-state.pending";
constexpr const char* kMarkTemporaryName = "quillary-state.pending.tmp";
constexpr const char* kTemporaryName = "quillary-state.json.tmp";
constexpr const char* kCompactName = "quillary-state.json.compact";

// The log is folded into a new whole copy once it holds more than an eighth of the copy (and at
// least this much): each change is then written about nine times over at most, whatever the
// size of the journal, and the log replayed at start-up stays small beside the copy.
constexpr std::uintmax_t kLogFloor = std::uintmax_t{4} << 20;

// Produces the mirror text piece by piece, so that a large one never sits whole in memory.
template <typename Sink> void emitMirror(const MirrorContent& content, Sink&& sink) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string buffer;
    buffer.reserve(kPiece + (kPiece >> 2));
    const auto records = [&](const auto& list) {
        buffer += '[';
        bool first = true;
        for (const auto& record : list) {
            if (!first) {
                buffer += ',';
            }
            first = false;
            json::append(buffer, *record);
            if (buffer.size() >= kPiece) {
                sink(std::string_view(buffer));
                buffer.clear();
            }
        }
        buffer += ']';
    };
    buffer += "{\"entries\":";
    records(*content.entries);
    buffer += ",\"projects\":";
    records(*content.projects);
    buffer += ",\"crashLog\":";
    records(*content.crashLog);
    buffer += ",\"customTags\":";
    json::append(buffer, *content.customTags);
    buffer += '}';
    sink(std::string_view(buffer));
}

// Writes what `produce` hands to its sink into `path`, through a buffer, and makes it durable
// before returning.
template <typename Produce>
void writeDurably(const std::filesystem::path& path, Produce&& produce) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    bool ok = true;
    produce([&](std::string_view piece) {
        ok = ok && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    });
    ok = std::fflush(file) == 0 && ok;
#ifndef _WIN32
    ok = ::fsync(fileno(file)) == 0 && ok;
#endif
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        throw std::system_error(error, std::generic_category(), path.string());
    }
}

void syncFolder([[maybe_unused]] const std::filesystem::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

std::string cause(int error, const std::string& what) {
    return std::system_error(error, std::generic_category(), what).what();
}

} // namespace

void Owed::add(const Owed& other) {
    everything = everything || other.everything;
    entries.insert(other.entries.begin(), other.entries.end());
    projects.insert(other.projects.begin(), other.projects.end());
}

// A whole copy being written on a thread of its own while the log goes on.
struct Mirror::Compaction {
    std::uint64_t generation = 0;
    MirrorContent content;
    std::uintmax_t covers = 0; // bytes of the log the copy holds
    std::thread thread;
    bool done = false; // under the mirror's mutex
    std::optional<std::string> error;
};

Mirror::Mirror(std::filesystem::path folder, Diagnostic diagnostic)
    : m_folder(std::move(folder))
    , m_diagnostic(std::move(diagnostic)) {
    m_writer = std::thread([this] { run(); });
}

Mirror::~Mirror() {
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_writer.join();
    if (m_compaction && m_compaction->thread.joinable()) {
        m_compaction->thread.join();
        std::error_code ec;
        std::filesystem::remove(m_folder / kCompactName, ec);
    }
    if (m_log >= 0) {
        ::close(m_log);
    }
}

std::filesystem::path Mirror::file() const {
    return m_folder / kFileName;
}
std::filesystem::path Mirror::pendingMark() const {
    return m_folder / kPendingName;
}
std::filesystem::path Mirror::changeLog() const {
    return m_folder / kLogName;
}
std::uintmax_t Mirror::changeLogBytes() const {
    return m_logBytesSeen.load();
}

void Mirror::setRetryDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_retryDelay = delay;
}

Mirror::ReadResult Mirror::read(bool tagsOnly) {
    try {
        return readFile(tagsOnly);
    } catch (const std::exception& e) {
        // Not understood, so not to be written over either.
        ReadResult result;
        result.keptAside = keepAside(std::string("Failed to read local state: ") + e.what(), true);
        std::error_code ec;
        result.pending = std::filesystem::exists(pendingMark(), ec);
        result.full = true;
        return result;
    }
}

Mirror::ReadResult Mirror::readFile(bool tagsOnly) {
    ReadResult result;
    std::error_code ec;
    std::optional<Owed> mark;
    if (std::filesystem::exists(pendingMark(), ec)) {
        mark = owedFromMark(readWhole(pendingMark()).value_or(std::string()));
    }
    result.pending = mark.has_value();
    const bool copyExists = std::filesystem::exists(file(), ec);
    const auto logPath = copyExists ? logOf(m_folder, file()) : std::nullopt;
    // A log beside the copy that was not written for it (or with no copy at all), or one that
    // is empty: its changes may be all that is left of some work, so it is read and kept.
    std::optional<std::filesystem::path> stray;
    if (!logPath && std::filesystem::exists(changeLog(), ec)) {
        stray = changeLog();
    }
    if (!copyExists && !stray) {
        result.full = true;
        result.owed = mark.value_or(Owed{});
        return result; // no copy yet
    }
    if (tagsOnly && !stray) {
        const LogSummary summary = logPath ? summariseLog(*logPath) : LogSummary{};
        if (summary.any) {
            // The newest line says whether the database has caught up with the log.
            result.pending = summary.pending;
        }
        if (!result.pending && !summary.damaged) {
            if (summary.tags) {
                if (auto tags = tagsOf(*summary.tags)) {
                    result.content.customTags =
                        std::make_shared<const std::vector<std::string>>(std::move(*tags));
                    result.copyRead = true;
                    return result;
                }
            } else if (std::ifstream in(file(), std::ios::binary); in) {
                if (auto tags = tagsFromTheEnd(in)) {
                    result.content.customTags =
                        std::make_shared<const std::vector<std::string>>(std::move(*tags));
                    result.copyRead = true;
                    return result;
                }
            }
        }
    }
    result.full = true;
    MirrorContent base;
    if (copyExists) {
        if (const auto size = std::filesystem::file_size(file(), ec); !ec && size > kMaxCopyBytes) {
            // Its records would not fit in any reasonable memory: it is kept, not loaded.
            result.keptAside = keepAside(
                "Local state too large to load (" + std::to_string(size >> 20) + " MB)", true);
            return result;
        }
        MirrorStreamResult read = readMirrorStream(file());
        if (read.error) {
            // Not understood, so not to be written over either.
            result.keptAside = keepAside("Failed to read local state: " + *read.error, true);
            return result;
        }
        if (read.foreign) {
            // Another kind of JSON file (an export, say) where the copy belongs: it is nobody's
            // copy of this journal, and it is kept as it is.
            result.foreignCopy = true;
            result.keptAside = keepAside("Local state is not a copy of a journal", true);
            if (!result.keptAside) {
                return result;
            }
        } else {
            if (read.skipped > 0 || read.tooDeep > 0) {
                // The next write drops what could not be read: a copy of the file stays.
                std::string diagnostic =
                    "Local state: skipped " + std::to_string(read.skipped) + " unreadable records";
                if (read.tooDeep > 0) {
                    diagnostic += ", left out " + std::to_string(read.tooDeep) +
                                  " values nested deeper than " + std::to_string(kMaxJsonDepth) +
                                  " levels";
                }
                result.keptAside = keepAside(diagnostic, false);
            }
            base = std::move(read.content);
            result.copyRead = true;
        }
    }
    // A stray log older than the copy in place was overtaken by it: kept, not applied.
    std::error_code timeError;
    const bool strayOvertaken = stray && copyExists && !result.foreignCopy &&
                                std::filesystem::last_write_time(*stray, timeError) <
                                    std::filesystem::last_write_time(file(), timeError) &&
                                !timeError;
    const std::optional<std::filesystem::path> readFrom = logPath ? logPath : stray;
    const LogLines log = readFrom && !strayOvertaken ? readLog(*readFrom) : LogLines{};

    changelog::Replay replay(std::move(base));
    Owed owed = mark.value_or(Owed{});
    bool pending = result.pending;
    std::size_t applied = 0;
    std::size_t unreadable = log.broken;
    std::size_t repaired = 0;
    for (const auto payload : log.payloads) {
        Owed touched;
        bool done = replay.apply(payload, &touched);
        if (!done && !storage::isValidUtf8(payload)) {
            // Bad bytes in a line whose checksum holds: repaired as any read text is.
            touched = Owed{};
            done = replay.apply(storage::decodeUtf8Lossily(payload), &touched);
            repaired += done ? 1 : 0;
        }
        if (!done) {
            // What it changed is unknown: those records stay as the database has them.
            ++unreadable;
            continue;
        }
        ++applied;
        if (changelog::payloadPending(payload)) {
            pending = true;
            owed.add(touched);
        } else {
            pending = false; // the database had caught up with everything before
            owed = Owed{};
        }
    }
    result.content = replay.result();
    result.pending = pending;
    result.owed = pending ? std::move(owed) : Owed{};

    using Why = ReadResult::KeptLog::Why;
    std::optional<Why> why;
    std::string diagnostic;
    if (stray) {
        const bool empty = std::filesystem::file_size(*stray, ec) == 0 || ec;
        why = empty ? Why::Empty : Why::Unmatched;
        diagnostic = empty ? "Local state: the change log is empty"
                     : strayOvertaken
                         ? "Local state: a change log older than the copy was found, not applied"
                         : "Local state: a change log written for another copy was found; " +
                               std::to_string(applied) + " of its changes applied, " +
                               std::to_string(unreadable) + " unreadable";
    } else if (unreadable > 0 || repaired > 0) {
        why = Why::Damaged;
        diagnostic = "Local state: the change log is damaged; " + std::to_string(unreadable) +
                     " changes unreadable, " + std::to_string(applied) + " applied (" +
                     std::to_string(repaired) + " with bytes that are not UTF-8)";
    }
    if (why) {
        ReadResult::KeptLog kept;
        kept.why = *why;
        kept.applied = applied;
        kept.unreadable = unreadable;
        kept.repaired = repaired;
        if (result.keptAside && result.foreignCopy) {
            // It went aside with the copy it came with.
            kept.file = *result.keptAside + ".changes";
            m_diagnostic(diagnostic + " (kept as " + kept.file + ")");
            result.keptLog = std::move(kept);
        } else if (auto name = keepLogAside(*readFrom, diagnostic)) {
            kept.file = std::move(*name);
            result.keptLog = std::move(kept);
        }
    }
    return result;
}

std::optional<std::string> Mirror::keepAside(const std::string& diagnostic, bool move) {
    // Never overwritten: it may be all that is left of someone's work.
    const std::string stamp = formatTimestamp(nowMillis());
    std::string aside = "quillary-state.unreadable-" + stamp.substr(0, 19) + ".json";
    std::replace(aside.begin(), aside.end(), ':', '-');
    std::error_code ec;
    if (move) {
        std::filesystem::rename(file(), m_folder / aside, ec);
    } else {
        std::filesystem::copy_file(file(), m_folder / aside,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        // Without a safe copy, the file is not written over for the rest of the run.
        std::lock_guard lock(m_mutex);
        m_disabled = true;
        m_diagnostic(diagnostic + " (left in place; the local state is not saved this time)");
        return std::nullopt;
    }
    // The changes that followed it go with it.
    std::error_code logError;
    if (std::filesystem::exists(changeLog(), logError)) {
        std::filesystem::copy_file(changeLog(), m_folder / (aside + ".changes"),
                                   std::filesystem::copy_options::overwrite_existing, logError);
    }
    m_diagnostic(diagnostic + " (kept as " + aside + ")");
    return aside;
}

std::optional<std::string> Mirror::keepLogAside(const std::filesystem::path& log,
                                                const std::string& diagnostic) {
    const std::string stamp = formatTimestamp(nowMillis());
    std::string aside = "quillary-state.unreadable-" + stamp.substr(0, 19) + ".changes";
    std::replace(aside.begin(), aside.end(), ':', '-');
    std::error_code ec;
    std::filesystem::copy_file(log, m_folder / aside,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        // Without a safe copy, nothing is written over it for the rest of the run.
        std::lock_guard lock(m_mutex);
        m_disabled = true;
        m_diagnostic(diagnostic + " (left in place; the local state is not saved this time)");
        return std::nullopt;
    }
    syncFolder(m_folder);
    m_diagnostic(diagnostic + " (kept as " + aside + ")");
    return aside;
}

void Mirror::write(MirrorContent content, bool pending, Stored stored,
                   std::shared_ptr<const Owed> owed) {
    std::lock_guard lock(m_mutex);
    std::vector<Stored> waiting;
    if (m_next) {
        waiting = std::move(m_next->stored); // overtaken: settled with this one
    }
    if (stored) {
        waiting.push_back(std::move(stored));
    }
    m_next = Job{std::move(content), pending, std::move(waiting), std::move(owed)};
    m_changed.notify_all();
}

void Mirror::flush() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_next && !m_busy; });
}

void Mirror::finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_next && !m_busy; });
    m_finishing = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_finishing; });
}

void Mirror::run() {
    std::unique_lock lock(m_mutex);
    std::optional<Job> retry; // a write that failed, tried again after a while
    const auto compacted = [this] { return m_compaction && m_compaction->done; };
    for (;;) {
        const auto ready = [&] { return m_next || m_stopping || m_finishing || compacted(); };
        if (retry) {
            m_changed.wait_for(lock, m_retryDelay, ready);
        } else {
            m_changed.wait(lock, ready);
        }
        if (compacted()) {
            lock.unlock();
            finishCompaction();
            lock.lock();
        }
        Job job;
        if (m_next) {
            job = std::move(*m_next);
            m_next.reset();
            if (retry) {
                // Overtaken: the newer copy holds it, and settles its waiters.
                job.stored.insert(job.stored.begin(),
                                  std::make_move_iterator(retry->stored.begin()),
                                  std::make_move_iterator(retry->stored.end()));
                retry.reset();
            }
        } else if (m_finishing) {
            // A copy that still cannot be written is not folded either: the log stays whole.
            lock.unlock();
            if (!retry) {
                foldLog();
            }
            lock.lock();
            m_finishing = false;
            m_changed.notify_all();
            continue;
        } else if (retry && !m_stopping) {
            job = std::move(*retry);
            retry.reset();
        } else if (m_stopping) {
            return;
        } else {
            continue;
        }
        m_busy = true;
        lock.unlock();
        const std::optional<std::string> error = store(job);
        for (const auto& stored : job.stored) {
            stored(error);
        }
        lock.lock();
        m_busy = false;
        if (error) {
            retry = std::move(job);
        }
        m_changed.notify_all();
    }
}

void Mirror::setMark(bool pending, const std::shared_ptr<const Owed>& owed) {
    std::error_code ec;
    if (pending) {
        // Put in place whole (a new file renamed over the old): a mark read at any instant names
        // everything a copy under it may owe.
        const std::filesystem::path temporary = m_folder / kMarkTemporaryName;
        writeDurably(temporary, [&owed](auto&& sink) {
            const std::string text = markText(owed);
            sink(std::string_view(text));
        });
        std::filesystem::rename(temporary, pendingMark());
        syncFolder(m_folder);
    } else {
        std::filesystem::remove(pendingMark(), ec);
    }
}

std::optional<std::string> Mirror::store(const Job& job, bool whole) {
    std::error_code ec;
    m_owed = job.owed;
    {
        std::lock_guard lock(m_mutex);
        if (m_disabled) {
            return std::string("the local state is not saved this run");
        }
    }
    if (m_onDisk && m_log >= 0 && !whole) {
        return append(job);
    }
    std::optional<std::string> error;
    try {
        std::filesystem::create_directories(m_folder, ec);
        writeWhole(job);
    } catch (const std::exception& e) {
        error = e.what();
        m_diagnostic(std::string("Failed to save local state: ") + e.what());
        std::filesystem::remove(m_folder / kTemporaryName, ec);
        std::filesystem::remove(m_folder / kNextLogName, ec);
    }
    // With nothing owed to the database, an older marked copy must not be carried in again,
    // even when this copy could not be written.
    if (!job.pending) {
        std::filesystem::remove(pendingMark(), ec);
        if (error) {
            settleOldLogs();
        }
    }
    return error;
}

void Mirror::settleOldLogs() {
    // Told that the database holds everything, though no new copy could be written: the logs
    // on disk say so too, or the next start would carry their stale changes in again.
    const std::string line = changelog::frame(changelog::pendingPayload(false));
    for (const char* name : {kLogName, kNextLogName}) {
        const int fd = ::open((m_folder / name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            ::fdatasync(fd);
        }
        ::close(fd);
    }
}

void Mirror::writeWhole(const Job& job) {
    m_onDisk.reset();
    const std::filesystem::path temporary = m_folder / kTemporaryName;
    writeDurably(temporary, [&](auto&& sink) { emitMirror(job.content, sink); });
    install(temporary, std::string(), 0, job.pending, job.owed);
    m_onDisk = job.content;
}

std::optional<std::string> Mirror::append(const Job& job) {
    std::string line(changelog::kPayloadAt, ' '); // the checksum goes here once it is known
    const bool changed = changelog::appendChange(line, *m_onDisk, job.content, job.pending);
    if (!changed) {
        if (job.pending == m_logPending) {
            m_onDisk = job.content; // the same records in new lists
            return std::nullopt;
        }
        if (m_logLines == 0) {
            // A log without lines leaves it to the mark.
            try {
                setMark(job.pending, job.owed);
            } catch (const std::exception& e) {
                m_diagnostic(std::string("Failed to save local state: ") + e.what());
                return std::string(e.what());
            }
            m_logPending = job.pending;
            m_onDisk = job.content;
            return std::nullopt;
        }
        line += changelog::pendingPayload(job.pending);
    }
    changelog::seal(line);
    std::optional<std::string> error;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_log, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = cause(n < 0 ? errno : ENOSPC, changeLog().string());
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // A line that says the database has caught up may be lost to a crash: the next start then
    // only compares what it finds once more.
    const bool durable = changed || job.pending;
    if (!error && durable && ::fdatasync(m_log) != 0) {
        error = cause(errno, changeLog().string());
    }
    if (error) {
        m_diagnostic("Failed to save local state: " + *error);
        // The log ends where it ended; when even that fails, the next write is a whole copy.
        if (::ftruncate(m_log, static_cast<off_t>(m_logBytes)) != 0 || ::fdatasync(m_log) != 0) {
            ::close(m_log);
            m_log = -1;
            m_onDisk.reset();
        }
        return error;
    }
    m_logBytes += line.size();
    m_logBytesSeen = m_logBytes;
    ++m_logLines;
    m_logPending = job.pending;
    m_onDisk = job.content;
    if (!job.pending) {
        std::error_code ec;
        std::filesystem::remove(pendingMark(), ec);
    }
    if (!m_compaction && m_logBytes > std::max(kLogFloor, m_copyBytes / 8)) {
        startCompaction();
    }
    return std::nullopt;
}

void Mirror::install(const std::filesystem::path& temporary, const std::string& lines,
                     std::size_t count, bool pending, const std::shared_ptr<const Owed>& owed) {
    const auto identity = changelog::identify(temporary);
    if (!identity) {
        throw std::runtime_error("the new copy of the local state cannot be read back");
    }
    const std::string header = changelog::frame(changelog::headerPayload(*identity));
    writeDurably(m_folder / kNextLogName, [&](auto&& sink) {
        sink(std::string_view(header));
        sink(std::string_view(lines));
    });
    // The mark goes down before a copy with unsaved changes, and comes up only after a copy
    // without them is in place: a crash in between errs on the side of carrying changes. It
    // names what the database lacks, since the change lines that named it are folded into the
    // copy.
    if (pending) {
        setMark(true, owed);
    }
    syncFolder(m_folder);
    // From the first rename on, a crash leaves the new copy with the log written for it under
    // its second name: the reader tells the two logs apart by the copy each was written for.
    std::filesystem::rename(temporary, file());
    syncFolder(m_folder);
    std::filesystem::rename(m_folder / kNextLogName, changeLog());
    syncFolder(m_folder);
    if (m_log >= 0) {
        ::close(m_log);
    }
    m_log = ::open(changeLog().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_log < 0) {
        throw std::system_error(errno, std::generic_category(), changeLog().string());
    }
    m_logBytes = header.size() + lines.size();
    m_logBytesSeen = m_logBytes;
    m_logLines = count;
    m_logPending = pending;
    m_copyBytes = identity->size;
    ++m_generation;
    if (!pending) {
        std::error_code ec;
        std::filesystem::remove(pendingMark(), ec);
    }
}

void Mirror::startCompaction() {
    auto compaction = std::make_unique<Compaction>();
    compaction->generation = m_generation;
    compaction->content = *m_onDisk;
    compaction->covers = m_logBytes;
    Compaction* running = compaction.get();
    m_compaction = std::move(compaction);
    running->thread = std::thread([this, running] {
        std::optional<std::string> error;
        try {
            writeDurably(m_folder / kCompactName,
                         [&](auto&& sink) { emitMirror(running->content, sink); });
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::lock_guard lock(m_mutex);
        running->error = std::move(error);
        running->done = true;
        m_changed.notify_all();
    });
}

void Mirror::finishCompaction() {
    std::unique_ptr<Compaction> compaction = std::move(m_compaction);
    compaction->thread.join();
    std::error_code ec;
    const std::filesystem::path written = m_folder / kCompactName;
    if (compaction->error || compaction->generation != m_generation || m_log < 0 || !m_onDisk) {
        if (compaction->error) {
            m_diagnostic("Failed to fold the change log into the local state: " +
                         *compaction->error);
        }
        std::filesystem::remove(written, ec);
        return;
    }
    try {
        // The lines appended while the copy was being written follow it in the new log.
        std::string lines;
        std::size_t count = 0;
        if (m_logBytes > compaction->covers) {
            const auto bytes = readWhole(changeLog());
            if (!bytes || bytes->size() < m_logBytes) {
                throw std::runtime_error("the change log cannot be read back");
            }
            lines = bytes->substr(static_cast<std::size_t>(compaction->covers),
                                  static_cast<std::size_t>(m_logBytes - compaction->covers));
            count = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
        }
        const bool pending = m_logPending;
        install(written, lines, count, pending, m_owed);
    } catch (const std::exception& e) {
        // The old copy and its log stay as they were, whole.
        m_diagnostic(std::string("Failed to fold the change log into the local state: ") +
                     e.what());
        std::filesystem::remove(written, ec);
        std::filesystem::remove(m_folder / kNextLogName, ec);
        if (m_log < 0) {
            m_onDisk.reset();
        }
    }
}

void Mirror::foldLog() {
    if (m_compaction) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_compaction->done; });
        }
        finishCompaction();
    }
    if (!m_onDisk || m_log < 0 || m_logLines == 0) {
        return;
    }
    // A failure leaves the copy and its log whole; the next write (if any) starts a new copy.
    if (store(Job{*m_onDisk, m_logPending, {}, m_owed}, true)) {
        m_diagnostic("The change log was not folded into the local state");
    }
}

} // namespace quillary::state
