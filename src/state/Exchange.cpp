#include "state/Exchange.h"

#include "state/Dates.h"
#include "state/Text.h"

#include <cctype>

namespace quillary::state {

namespace {

std::string utcDate(std::int64_t millis) {
    return formatTimestamp(millis).substr(0, 10);
}

// A record's time in local form; a text that is no time at all is shown as it stands.
std::string localTime(const std::string& timestamp) {
    const auto millis = parseTimestamp(timestamp);
    return millis ? localDateTime(*millis) : timestamp;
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
        out += "\n" + entry->text().plain + "\n\n";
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

ImportOutcome importFile(std::string_view fileName, const std::optional<std::string>& content) {
    const ImportOutcome failed{std::nullopt, {"Ошибка при импорте файла", "error"}};
    const ImportOutcome wrongFormat{std::nullopt, {"Неверный формат JSON файла", "error"}};
    if (!content) {
        return failed;
    }
    const std::string_view extension = ".json"; // lower case, exactly
    if (fileName.size() < extension.size() ||
        fileName.substr(fileName.size() - extension.size()) != extension) {
        return ImportOutcome{std::nullopt, {"Импорт TXT пока поддерживает только JSON", "warn"}};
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

} // namespace quillary::state
