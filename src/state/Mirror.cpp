#include "state/Mirror.h"

#include "state/Dates.h"
#include "state/JsonDepth.h"
#include "state/JsonWriter.h"
#include "state/MirrorStream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillary::state {

namespace {

constexpr const char* kFileName = "quillary-state.json";
constexpr const char* kPendingName = "quillary-state.pending";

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

// The custom tags are the last member of the copy this program writes: they are found from its
// end without reading the records before them (a journal's copy can be a hundred megabytes).
std::optional<std::vector<std::string>> tagsFromTheEnd(std::ifstream& in) {
    constexpr std::streamoff kTail = 256 * 1024;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    in.seekg(0);
    const std::string key = "\"customTags\":";
    const auto at = tail.rfind(key);
    if (!in || at == std::string::npos) {
        return std::nullopt;
    }
    std::string rest = tail.substr(at + key.size());
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
        rest.pop_back();
    }
    if (rest.empty() || rest.back() != '}') {
        return std::nullopt;
    }
    rest.pop_back();
    if (!jsonDepthWithin(rest)) {
        return std::nullopt;
    }
    const Json tags = Json::parse(rest, nullptr, false);
    if (!tags.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& tag : tags) {
        if (!tag.is_string()) {
            return std::nullopt;
        }
        names.push_back(tag.get<std::string>());
    }
    return names;
}

} // namespace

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
}

std::filesystem::path Mirror::file() const {
    return m_folder / kFileName;
}
std::filesystem::path Mirror::pendingMark() const {
    return m_folder / kPendingName;
}

Mirror::ReadResult Mirror::read(bool tagsOnly) {
    try {
        return readFile(tagsOnly);
    } catch (const std::exception& e) {
        // Not understood, so not to be written over either.
        keepAside(std::string("Failed to read local state: ") + e.what(), true);
        std::error_code ec;
        return ReadResult{MirrorContent{}, std::filesystem::exists(pendingMark(), ec)};
    }
}

Mirror::ReadResult Mirror::readFile(bool tagsOnly) {
    ReadResult result;
    std::error_code ec;
    result.pending = std::filesystem::exists(pendingMark(), ec);
    if (!std::filesystem::exists(file(), ec)) {
        return result; // no copy yet
    }
    if (tagsOnly) {
        std::ifstream in(file(), std::ios::binary);
        if (in) {
            if (auto tags = tagsFromTheEnd(in)) {
                result.content.customTags =
                    std::make_shared<const std::vector<std::string>>(std::move(*tags));
                return result;
            }
        }
    }
    if (const auto size = std::filesystem::file_size(file(), ec); !ec && size > kMaxCopyBytes) {
        // Its records would not fit in any reasonable memory: it is kept, not loaded.
        keepAside("Local state too large to load (" + std::to_string(size >> 20) + " MB)", true);
        return result;
    }
    MirrorStreamResult read = readMirrorStream(file());
    if (read.error) {
        // Not understood, so not to be written over either.
        keepAside("Failed to read local state: " + *read.error, true);
        return result;
    }
    if (tagsOnly) {
        result.content.customTags = std::move(read.content.customTags);
        return result;
    }
    result.content = std::move(read.content);
    if (read.skipped > 0 || read.tooDeep > 0) {
        // The next write drops what could not be read: a copy of the file stays.
        std::string diagnostic =
            "Local state: skipped " + std::to_string(read.skipped) + " unreadable records";
        if (read.tooDeep > 0) {
            diagnostic += ", left out " + std::to_string(read.tooDeep) +
                          " values nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        }
        keepAside(diagnostic, false);
    }
    return result;
}

void Mirror::keepAside(const std::string& diagnostic, bool move) {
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
        return;
    }
    m_diagnostic(diagnostic + " (kept as " + aside + ")");
}

void Mirror::write(MirrorContent content, bool pending, Stored stored) {
    std::lock_guard lock(m_mutex);
    std::vector<Stored> waiting;
    if (m_next) {
        waiting = std::move(m_next->stored); // overtaken: settled with this one
    }
    if (stored) {
        waiting.push_back(std::move(stored));
    }
    m_next = Job{std::move(content), pending, std::move(waiting)};
    m_changed.notify_all();
}

void Mirror::flush() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_next && !m_busy; });
}

void Mirror::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_next || m_stopping; });
        if (!m_next) {
            return;
        }
        Job job = std::move(*m_next);
        m_next.reset();
        m_busy = true;
        lock.unlock();
        const std::optional<std::string> error = store(job);
        for (const auto& stored : job.stored) {
            stored(error);
        }
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

namespace {

bool sameLists(const MirrorContent& a, const MirrorContent& b) {
    return a.entries == b.entries && a.projects == b.projects && a.crashLog == b.crashLog &&
           a.customTags == b.customTags;
}

} // namespace

std::optional<std::string> Mirror::store(const Job& job) {
    std::error_code ec;
    {
        std::lock_guard lock(m_mutex);
        if (m_disabled) {
            return std::string("the local state is not saved this run");
        }
    }
    std::optional<std::string> error;
    try {
        std::filesystem::create_directories(m_folder, ec);
        // The mark goes down before a copy with unsaved changes, and comes up only after a copy
        // without them is in place: a crash in between errs on the side of carrying changes.
        if (job.pending && !std::filesystem::exists(pendingMark(), ec)) {
            writeDurably(pendingMark(), [](auto&&) {});
            syncFolder(m_folder);
        }
        // A change of the mark alone (the database caught up) leaves the copy as it is.
        if (!m_onDisk || !sameLists(*m_onDisk, job.content)) {
            m_onDisk.reset();
            const std::filesystem::path temporary = m_folder / (std::string(kFileName) + ".tmp");
            writeDurably(temporary, [&](auto&& sink) { emitMirror(job.content, sink); });
            std::filesystem::rename(temporary, file());
            syncFolder(m_folder);
            m_onDisk = job.content;
        }
    } catch (const std::exception& e) {
        error = e.what();
        m_diagnostic(std::string("Failed to save local state: ") + e.what());
        std::filesystem::remove(m_folder / (std::string(kFileName) + ".tmp"), ec);
    }
    // With nothing owed to the database, an older marked copy must not be carried in again,
    // even when this copy could not be written.
    if (!job.pending) {
        std::filesystem::remove(pendingMark(), ec);
    }
    return error;
}

} // namespace quillary::state
