#include "state/Exchange.h"

#include "state/Dates.h"
#include "state/JsonDepth.h"
#include "state/Text.h"
#include "storage/Utf8.h"

#include <cctype>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillary::state {

namespace {

std::string utcDate(std::int64_t millis) {
    return formatTimestamp(millis).substr(0, 10);
}

// A record's time in local form; a text that is no time at all is shown as it stands.
std::string localTime(std::string_view timestamp) {
    const auto millis = parseTimestamp(timestamp);
    return millis ? localDateTime(*millis) : std::string(timestamp);
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

template <typename Record, typename Read>
std::optional<std::vector<std::shared_ptr<const Record>>> readAll(const Json& array, Read&& read) {
    std::vector<std::shared_ptr<const Record>> records;
    records.reserve(array.size());
    for (const auto& item : array) {
        auto record = read(item);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::make_shared<const Record>(std::move(*record)));
    }
    return records;
}

constexpr std::string_view kImportFailed = "Ошибка при импорте файла";
constexpr std::string_view kWrongFormat = "Неверный формат JSON файла";

bool hasJsonName(std::string_view fileName) {
    const std::string_view extension = ".json"; // lower case, exactly
    return fileName.size() >= extension.size() &&
           fileName.substr(fileName.size() - extension.size()) == extension;
}

#ifdef _WIN32
// Windows has no pipes or devices among ordinary paths; the checks before opening suffice.
std::optional<std::string> readCapped(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > kMaxImportBytes || error) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    std::string content(size, '\0');
    in.read(content.data(), static_cast<std::streamsize>(size));
    if (in.bad()) {
        return std::nullopt;
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (in && in.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt; // it grew while we read: not the file that was measured
    }
    return content;
}
#else
ssize_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The text of a regular file of at most kMaxImportBytes, or none. The path is looked at before
// it is opened, so a pipe or a device is never opened at all; it is opened without blocking and
// looked at again through the descriptor, in case something else was put in its place between
// the two; and the reading stops at the cap, in case the file grows meanwhile.
std::optional<std::string> readCapped(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxImportBytes) {
        return std::nullopt;
    }
    // What fstat promised, then whatever the file has grown by, up to the cap.
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        const ssize_t n = readSome(file.fd, content.data() + length, content.size() - length);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            content.resize(length); // it shrank meanwhile
            return content;
        }
        length += static_cast<std::size_t>(n);
    }
    char more[64 * 1024];
    for (;;) {
        const ssize_t n = readSome(file.fd, more, sizeof more);
        if (n < 0 || content.size() + static_cast<std::size_t>(n) > kMaxImportBytes) {
            return std::nullopt;
        }
        if (n == 0) {
            return content;
        }
        content.append(more, static_cast<std::size_t>(n));
    }
}
#endif

} // namespace

ExportFile exportJson(const AppState& state, std::int64_t nowMillis) {
    Json root = Json::object();
    Json entries = Json::array();
    for (const auto& entry : *state.entries) {
        entries.push_back(toJson(*entry));
    }
    Json projects = Json::array();
    for (const auto& project : *state.projects) {
        projects.push_back(toJson(*project));
    }
    root["entries"] = std::move(entries);
    root["projects"] = std::move(projects);
    root["exportedAt"] = formatTimestamp(nowMillis);
    return ExportFile{"quillary-export-" + utcDate(nowMillis) + ".json", "application/json",
                      root.dump(2, ' ', false, Json::error_handler_t::replace)};
}

ExportFile exportTxt(const AppState& state, std::int64_t nowMillis) {
    std::string out = "QUILLARY — Экспорт от " + localDateTime(nowMillis) + "\n";
    out += std::string(60, '=') + "\n\n";
    for (const auto& entry : *state.entries) {
        if (entry->deleted) {
            continue;
        }
        std::string tags;
        for (const auto& tag : entry->tags) {
            tags += (tags.empty() ? "#" : " #") + tag;
        }
        out += "--- " + entry->title + " ---\n";
        out += "Дата: " + localTime(entry->createdAt) + "\n";
        out += "Теги: " + (tags.empty() ? std::string("нет") : tags) + "\n";
        out += std::string("Статус: ") + (entry->pinned ? "Закреплена" : "") + " " +
               (entry->archived ? "В архиве" : "") + "\n";
        out += "\n" + entry->plainText() + "\n\n";
        out += std::string(40, '-') + "\n\n";
    }
    return ExportFile{"quillary-export-" + utcDate(nowMillis) + ".txt", "text/plain;charset=utf-8",
                      std::move(out)};
}

ExportFile exportCrashLog(const AppState& state, std::int64_t nowMillis) {
    std::string out;
    for (const auto& record : *state.crashLog) {
        if (!out.empty()) {
            out += '\n';
        }
        out += "[" + localTime(record->timestamp) + "] [" + upper(record->level) + "] " +
               record->action + ": " + record->details;
    }
    return ExportFile{"quillary-crashlog-" + utcDate(nowMillis) + ".txt",
                      "text/plain;charset=utf-8", std::move(out)};
}

ImportOutcome importFile(std::string_view fileName, const std::optional<std::string>& bytes) {
    const ImportOutcome failed{std::nullopt, {std::string(kImportFailed), "error"}};
    const ImportOutcome wrongFormat{std::nullopt, {std::string(kWrongFormat), "error"}};
    if (!bytes) {
        return failed;
    }
    if (!hasJsonName(fileName)) {
        return ImportOutcome{std::nullopt, {"Импорт TXT пока поддерживает только JSON", "warn"}};
    }
    // Read as UTF-8 as a text reader would; a valid file (nearly every one) is used as it is.
    std::string decoded;
    const std::string* content = &*bytes;
    if (!storage::isValidUtf8(*bytes)) {
        decoded = storage::decodeUtf8Lossily(*bytes);
        content = &decoded;
    }
    if (!jsonDepthWithin(*content, kMaxJsonDepth)) {
        return wrongFormat; // refused before any document is built
    }
    const Json root = Json::parse(*content, nullptr, false);
    if (root.is_discarded()) {
        return failed;
    }
    if (!root.is_object()) {
        return wrongFormat;
    }
    const auto entriesIt = root.find("entries");
    if (entriesIt == root.end() || !entriesIt->is_array()) {
        return wrongFormat;
    }
    auto entries = readAll<Entry>(*entriesIt, entryFromJson);
    std::optional<ProjectList> projects = ProjectList{};
    if (const auto it = root.find("projects"); it != root.end() && !it->is_null()) {
        projects = it->is_array() ? readAll<Project>(*it, projectFromJson) : std::nullopt;
    }
    if (!entries || !projects) {
        return wrongFormat; // nothing half-taken
    }
    const std::size_t n = entries->size();
    return ImportOutcome{actions::ImportData{std::move(*entries), std::move(*projects)},
                         {"Импортировано: " + std::to_string(n) + " записей", "info"}};
}

ImportOutcome readImport(const std::filesystem::path& path) noexcept {
    try {
        const std::u8string name = path.filename().u8string();
        const std::string fileName(reinterpret_cast<const char*>(name.data()), name.size());
        if (!hasJsonName(fileName)) {
            return importFile(fileName, std::string()); // the TXT warning; nothing is read
        }
        return importFile(fileName, readCapped(path));
    } catch (...) {
        // Out of memory for a large file, or a name the system cannot spell.
        return ImportOutcome{std::nullopt, {std::string(kImportFailed), "error"}};
    }
}

} // namespace quillary::state
