#include "state/Mirror.h"

#include "state/Dates.h"
#include "state/JsonDepth.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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
    const auto records = [&](const auto& list) {
        sink("[");
        bool first = true;
        for (const auto& record : list) {
            if (!first) {
                sink(",");
            }
            first = false;
            sink(record->jsonText());
        }
        sink("]");
    };
    sink("{\"entries\":");
    records(*content.entries);
    sink(",\"projects\":");
    records(*content.projects);
    sink(",\"crashLog\":");
    Json log = Json::array();
    for (const auto& record : *content.crashLog) {
        log.push_back(toJson(*record));
    }
    sink(compact(log));
    sink(",\"customTags\":");
    sink(compact(Json(*content.customTags)));
    sink("}");
}

// Collects the custom tags from the text without building the rest of it.
class TagsOnly final : public nlohmann::json_sax<Json> {
public:
    std::vector<std::string> tags;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override {
        if (m_inTags && m_depth == 2) {
            tags.push_back(std::move(value));
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++m_depth;
        return true;
    }
    bool key(string_t& key) override {
        if (m_depth == 1) {
            m_key = key;
        }
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        ++m_depth;
        m_inTags = m_depth == 2 && m_key == "customTags";
        return true;
    }
    bool end_array() override {
        if (m_depth == 2) {
            m_inTags = false;
        }
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        m_error = error.what();
        return false;
    }
    const std::string& error() const { return m_error; }

private:
    int m_depth = 0;
    bool m_inTags = false;
    std::string m_key;
    std::string m_error;
};

template <typename Record, typename Read>
Shared<std::vector<std::shared_ptr<const Record>>> readList(const Json& root, const char* key,
                                                            Read&& read, std::size_t& skipped) {
    auto list = std::make_shared<std::vector<std::shared_ptr<const Record>>>();
    const auto it = root.find(key);
    if (it == root.end() || !it->is_array()) {
        return list;
    }
    list->reserve(it->size());
    for (const auto& item : *it) {
        if (auto record = read(item)) {
            list->push_back(std::make_shared<const Record>(std::move(*record)));
        } else {
            ++skipped;
        }
    }
    return list;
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
    std::ifstream in(file(), std::ios::binary);
    if (!in) {
        if (std::filesystem::exists(file(), ec)) {
            keepAside("Failed to read local state: cannot open " + file().string(), true);
        }
        return result; // no copy yet, or one kept out of harm's way
    }
    if (tagsOnly) {
        if (auto tags = tagsFromTheEnd(in)) {
            result.content.customTags =
                std::make_shared<const std::vector<std::string>>(std::move(*tags));
            return result;
        }
        in.clear();
        in.seekg(0);
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uintmax_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(0);
    if (size > kMaxCopyBytes) {
        // Read whole it would take many times its size in memory: it is kept, not loaded.
        in.close();
        keepAside("Local state too large to load (" + std::to_string(size >> 20) + " MB)", true);
        return ReadResult{MirrorContent{}, result.pending};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    in.close();

    std::string error;
    if (!jsonDepthWithin(text)) {
        // Parsed, it would exhaust the stack: not understood, so kept aside like any other.
        keepAside("Failed to read local state: nested deeper than " +
                      std::to_string(kMaxJsonDepth) + " levels",
                  true);
        return ReadResult{MirrorContent{}, result.pending};
    }
    if (tagsOnly) {
        TagsOnly tags;
        if (Json::sax_parse(text, &tags)) {
            result.content.customTags =
                std::make_shared<const std::vector<std::string>>(std::move(tags.tags));
            return result;
        }
        error = tags.error();
    } else {
        Json root = Json::parse(text, nullptr, false);
        if (root.is_object()) {
            std::size_t skipped = 0;
            result.content.entries = readList<Entry>(root, "entries", entryFromJson, skipped);
            result.content.projects = readList<Project>(root, "projects", projectFromJson, skipped);
            result.content.crashLog =
                readList<CrashLogEntry>(root, "crashLog", logFromJson, skipped);
            auto tags = std::make_shared<std::vector<std::string>>();
            if (const auto it = root.find("customTags"); it != root.end() && it->is_array()) {
                for (const auto& tag : *it) {
                    if (tag.is_string()) {
                        tags->push_back(tag.get<std::string>());
                    }
                }
            }
            result.content.customTags = std::move(tags);
            if (skipped > 0) {
                // The next write drops what could not be read: a copy of the file stays.
                keepAside("Local state: skipped " + std::to_string(skipped) + " unreadable records",
                          false);
            }
            return result;
        }
        error = root.is_discarded() ? "not valid JSON" : "not a JSON object";
    }

    keepAside("Failed to read local state: " + error, true);
    return ReadResult{MirrorContent{}, result.pending};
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
