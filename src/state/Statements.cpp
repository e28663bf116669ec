#include "state/Statements.h"

#include <cstdlib>

namespace quillary::state::sql {

namespace {

using storage::Json;

Json flag(bool value) { return value ? 1 : 0; }

// None, null and the empty text are all stored as NULL.
Json optionalText(const std::optional<std::string>& value) {
    return value && !value->empty() ? Json(*value) : Json(nullptr);
}

// Moves a text column out of the row; NULL and other kinds give the empty text.
std::string takeText(storage::Row& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string()) {
        return {};
    }
    return std::move(it->get_ref<std::string&>());
}

std::optional<std::string> takeOptionalText(storage::Row& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string()) {
        return std::nullopt;
    }
    return std::move(it->get_ref<std::string&>());
}

// Reads as the number zero in any form: 0, 0.0, "0", "0.0", " -0 ".
bool isZero(const Json& value) {
    if (value.is_number()) {
        return value.get<double>() == 0.0;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        const char* begin = text.c_str();
        char* end = nullptr;
        const double number = std::strtod(begin, &end);
        if (end == begin) {
            return false;
        }
        while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
            ++end;
        }
        return *end == '\0' && number == 0.0;
    }
    return false;
}

bool takeFlag(const storage::Row& row, const char* column) {
    const auto it = row.find(column);
    return it != row.end() && !it->is_null() && !isZero(*it);
}

// Tag lists as this program writes them, ["a","b"] with no escapes, read without a JSON parser:
// a hundred thousand of them are read at every start. Anything else is left to the parser.
std::optional<std::vector<std::string>> simpleNames(std::string_view text) {
    std::vector<std::string> names;
    if (text == "[]") {
        return names;
    }
    if (text.size() < 4 || text.front() != '[' || text.back() != ']' ||
        text.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t i = 1;
    for (;;) {
        if (text[i] != '"') {
            return std::nullopt;
        }
        const std::size_t end = text.find('"', i + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        names.emplace_back(text.substr(i + 1, end - i - 1));
        i = end + 1;
        if (text[i] == ']' && i + 1 == text.size()) {
            return names;
        }
        if (text[i] != ',') {
            return std::nullopt;
        }
        ++i;
    }
}

// The JSON text of a list column; NULL or empty gives the empty list.
std::optional<Json> takeList(storage::Row& row, const char* column, std::string& error) {
    const std::string text = takeText(row, column);
    if (text.empty()) {
        return Json::array();
    }
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_array()) {
        error = std::string(column) + " of a row is not a JSON array: " + text.substr(0, 80);
        return std::nullopt;
    }
    return parsed;
}

} // namespace

Json insertValues(const Entry& e) {
    return Json::array({e.id, e.title, e.content, encodeTags(e.tags), optionalText(e.projectId),
                        optionalText(e.columnId), e.createdAt, e.updatedAt, flag(e.pinned),
                        flag(e.archived), flag(e.deleted), flag(e.reminder.value_or(false)),
                        optionalText(e.scheduledDate)});
}

Json updateValues(const Entry& e) {
    return Json::array({e.title, e.content, encodeTags(e.tags), optionalText(e.projectId),
                        optionalText(e.columnId), e.updatedAt, flag(e.pinned), flag(e.archived),
                        flag(e.deleted), flag(e.reminder.value_or(false)),
                        optionalText(e.scheduledDate), e.id});
}

Json insertValues(const Project& p) {
    return Json::array({p.id, p.title, p.description, p.color, encodeColumns(p.columns),
                        p.createdAt, p.updatedAt, flag(p.pinned), flag(p.archived),
                        flag(p.deleted)});
}

Json updateValues(const Project& p) {
    return Json::array({p.title, p.description, p.color, encodeColumns(p.columns), p.updatedAt,
                        flag(p.pinned), flag(p.archived), flag(p.deleted), p.id});
}

Json insertValues(const CrashLogEntry& r) {
    return Json::array({r.id, r.timestamp, r.action, r.details, r.level});
}

std::optional<Entry> entryFromRow(storage::Row& row, std::string& error) {
    Entry entry;
    const auto tagsColumn = row.find("tags");
    auto simple = tagsColumn != row.end() && tagsColumn->is_string()
                      ? simpleNames(tagsColumn->get_ref<const std::string&>())
                      : std::nullopt;
    if (simple) {
        entry.tags = std::move(*simple);
    } else {
        const auto tags = takeList(row, "tags", error);
        if (!tags) {
            return std::nullopt;
        }
        for (const auto& tag : *tags) {
            if (!tag.is_string()) {
                error = "tags of a row hold something other than names";
                return std::nullopt;
            }
            entry.tags.push_back(tag.get<std::string>());
        }
    }
    entry.id = takeText(row, "id");
    entry.title = takeText(row, "title");
    entry.content = takeText(row, "content");
    entry.projectId = takeOptionalText(row, "projectId");
    entry.columnId = takeOptionalText(row, "columnId");
    entry.createdAt = takeText(row, "createdAt");
    entry.updatedAt = takeText(row, "updatedAt");
    entry.pinned = takeFlag(row, "pinned");
    entry.archived = takeFlag(row, "archived");
    entry.deleted = takeFlag(row, "deleted");
    if (takeFlag(row, "reminder")) {
        entry.reminder = true;
    }
    entry.scheduledDate = takeOptionalText(row, "scheduledDate");
    return entry;
}

std::optional<Project> projectFromRow(storage::Row& row, std::string& error) {
    Project project;
    const auto columns = takeList(row, "columns", error);
    if (!columns) {
        return std::nullopt;
    }
    for (const auto& item : *columns) {
        auto column = columnFromJson(item);
        if (!column) {
            error = "columns of a row hold something other than columns";
            return std::nullopt;
        }
        project.columns.push_back(std::move(*column));
    }
    project.id = takeText(row, "id");
    project.title = takeText(row, "title");
    project.description = takeText(row, "description");
    project.color = takeText(row, "color");
    project.createdAt = takeText(row, "createdAt");
    project.updatedAt = takeText(row, "updatedAt");
    project.pinned = takeFlag(row, "pinned");
    project.archived = takeFlag(row, "archived");
    project.deleted = takeFlag(row, "deleted");
    return project;
}

CrashLogEntry logFromRow(storage::Row& row) {
    return CrashLogEntry{takeText(row, "id"), takeText(row, "timestamp"), takeText(row, "action"),
                         takeText(row, "details"), takeText(row, "level")};
}

} // namespace quillary::state::sql
