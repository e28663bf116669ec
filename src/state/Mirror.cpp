#include "state/Mirror.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "state/Dates.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillary::state {

namespace {

constexpr const char* kFileName = "quillary-state.json";
constexpr const char* kPendingName = "quillary-state.pending";

template <typename List>
void appendRecords(std::string& out, const List& list) {
    out += '[';
    bool first = true;
    for (const auto& record : list) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += record->jsonText();
    }
    out += ']';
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

// Writes all of `text` to `path` and makes it durable before returning.
void writeDurably(const std::filesystem::path& path, const std::string& text) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), path.string());
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
#else
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
#endif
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

std::string mirrorText(const MirrorContent& content) {
    std::string out;
    std::size_t size = 64;
    for (const auto& entry : *content.entries) {
        size += entry->jsonText().size() + 1;
    }
    out.reserve(size);
    out += "{\"entries\":";
    appendRecords(out, *content.entries);
    out += ",\"projects\":";
    appendRecords(out, *content.projects);
    out += ",\"crashLog\":";
    Json log = Json::array();
    for (const auto& record : *content.crashLog) {
        log.push_back(toJson(*record));
    }
    out += compact(log);
    out += ",\"customTags\":";
    out += compact(Json(*content.customTags));
    out += '}';
    return out;
}

Mirror::Mirror(std::filesystem::path folder, Diagnostic diagnostic)
    : m_folder(std::move(folder)), m_diagnostic(std::move(diagnostic)) {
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

std::filesystem::path Mirror::file() const { return m_folder / kFileName; }
std::filesystem::path Mirror::pendingMark() const { return m_folder / kPendingName; }

Mirror::ReadResult Mirror::read(bool tagsOnly) {
    ReadResult result;
    std::error_code ec;
    result.pending = std::filesystem::exists(pendingMark(), ec);
    std::ifstream in(file(), std::ios::binary);
    if (!in) {
        return result; // no copy yet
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
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    in.close();

    std::string error;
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
            result.content.projects =
                readList<Project>(root, "projects", projectFromJson, skipped);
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
                m_diagnostic("Local state: skipped " + std::to_string(skipped) +
                             " unreadable records");
            }
            return result;
        }
        error = root.is_discarded() ? "not valid JSON" : "not a JSON object";
    }

    // Kept aside, never overwritten: it may be all that is left of someone's work.
    const std::string stamp = formatTimestamp(nowMillis());
    std::string aside = "quillary-state.unreadable-" + stamp.substr(0, 19) + ".json";
    for (char& c : aside) {
        if (c == ':') {
            c = '-';
        }
    }
    std::filesystem::rename(file(), m_folder / aside, ec);
    m_diagnostic("Failed to read local state: " + error +
                 (ec ? std::string() : " (kept as " + aside + ")"));
    return ReadResult{MirrorContent{}, result.pending};
}

void Mirror::write(MirrorContent content, bool pending) {
    std::lock_guard lock(m_mutex);
    m_next = Job{std::move(content), pending};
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
        store(job);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

void Mirror::store(const Job& job) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        // The mark goes down before a copy with unsaved changes, and comes up only after a copy
        // without them is in place: a crash in between errs on the side of carrying changes.
        if (job.pending && !std::filesystem::exists(pendingMark(), ec)) {
            writeDurably(pendingMark(), "");
        }
        const std::filesystem::path temporary = m_folder / (std::string(kFileName) + ".tmp");
        writeDurably(temporary, mirrorText(job.content));
        std::filesystem::rename(temporary, file());
        syncFolder(m_folder);
        if (!job.pending) {
            std::filesystem::remove(pendingMark(), ec);
        }
    } catch (const std::exception& e) {
        m_diagnostic(std::string("Failed to save local state: ") + e.what());
    }
}

} // namespace quillary::state
