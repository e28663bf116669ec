/*
 * Turns the journal's records into JSON and back, and works out the texts kept beside an entry.
 * The toJson functions write a record field by field. The FromJson functions run the small field
 * readers in an || chain and give nothing as soon as one fails, so a half-read record never gets
 * out. An entry's search text and sort keys are built by makers handed to its Derived members,
 * which fold its fields and lay the two results in one block through TextPair. The order of a
 * column's cards goes between a list of ids and one spaced text through orderOf and orderedIds.
 */
#include "state/Records.h"

#include "state/Arena.h"
#include "state/DisplayText.h"
#include "state/Text.h"

#include <nlohmann/json.hpp>

namespace quillary::state {

namespace {

// Tests whether there is a value, not what it is: a reminder of false is still written, and only
// an absent one leaves the key out. readOptional takes the missing key as none again.
template <typename T> void putOptional(Json& json, const char* key, const std::optional<T>& value) {
    if (value) {
        json[key] = *value;
    }
}

// Readers for one field of a record: false when the field is missing or of the wrong type.
// Into a std::string or any of the records' own text types.
template <typename Text> bool readText(const Json& json, const char* key, Text& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        return false;
    }
    // The reference is to the string inside the JSON, so the only copy is the one Text makes.
    // `out` is untouched when the reader fails.
    out = Text(it->template get_ref<const std::string&>());
    return true;
}

// Takes a JSON true or false only. A number such as 1 or the string "true" is refused, not
// converted.
bool readBool(const Json& json, const char* key, bool& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean()) {
        return false;
    }
    out = it->get<bool>();
    return true;
}

// Absent and null both mean none.
template <typename T> bool readOptional(const Json& json, const char* key, std::optional<T>& out) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        // Drops a value `out` may already hold, so that none really reads as none.
        out.reset();
        return true;
    }
    // Two kinds of field are told apart here: bool, and everything else, which must be a string in
    // the JSON. An optional of another type needs a branch of its own.
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) {
            return false;
        }
    } else {
        if (!it->is_string()) {
            return false;
        }
    }
    out = it->get<T>();
    return true;
}

// An empty array is a good value and gives no tags, but a missing or null one fails, unlike an
// optional field. When a tag is not a string, `out` is left with the tags before it, so a caller
// must drop it on false.
bool readTags(const Json& json, std::vector<std::string>& out) {
    const auto it = json.find("tags");
    if (it == json.end() || !it->is_array()) {
        return false;
    }
    out.clear();
    out.reserve(it->size());
    for (const auto& tag : *it) {
        if (!tag.is_string()) {
            return false;
        }
        out.push_back(tag.get<std::string>());
    }
    return true;
}

} // namespace

std::string compact(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void* TextPair::allocate(std::size_t bytes) {
    // Has to be alive while operator new runs, so it is a named object that lasts until the
    // return.
    ArenaScope arena;
    return ::operator new(bytes);
}

// The block is longer than the type, since the texts follow the header. It is given back by its
// address alone, with no size that could disagree with what allocate asked for.
void TextPair::operator delete(void* block) {
    ::operator delete(block);
}

std::unique_ptr<const EntryText> EntryText::make(std::string_view contentFolded,
                                                 std::string_view titleFolded) {
    // Both objects live until TextPair::make has copied their bytes into the block. Their compact
    // marks are stored with them, because content() and title() need the mark to read the bytes.
    const SearchText content(contentFolded);
    const SearchText title(titleFolded);
    return TextPair::make<EntryText>(content.bytes(), title.bytes(), content.compact(),
                                     title.compact());
}

std::string_view Entry::displayTitle() const {
    return leadingChars(title);
}

// Markup is stripped before folding, so a search does not match the names of HTML tags. The title
// goes in only as far as displayTitle shows it.
const EntryText& Entry::text() const {
    return m_text.get([this] {
        return EntryText::make(foldForSearch(stripHtml(content.str())),
                               foldForSearch(displayTitle()));
    });
}

std::string Entry::plainText() const {
    return stripHtml(content.str());
}

// Written out by hand because a defaulted comparison would take in m_text and m_sortKeys too. An
// absent reminder and a reminder of false count as different.
bool Entry::operator==(const Entry& other) const {
    return id == other.id && title == other.title && content == other.content &&
           tags == other.tags && projectId == other.projectId && columnId == other.columnId &&
           createdAt == other.createdAt && updatedAt == other.updatedAt && pinned == other.pinned &&
           archived == other.archived && deleted == other.deleted && reminder == other.reminder &&
           scheduledDate == other.scheduledDate;
}

const EntrySortKeys& Entry::sortKeys() const {
    return m_sortKeys.get([this] {
        // An entry without tags gets the key of an empty text; front() on an empty vector would be
        // undefined.
        return EntrySortKeys::make(
            russianSortKey(displayTitle()),
            russianSortKey(tags.empty() ? std::string_view() : tags.front()));
    });
}

Json toJson(const Column& column) {
    Json json = Json::object();
    json["id"] = column.id;
    json["title"] = column.title;
    json["color"] = column.color;
    json["pinned"] = column.pinned;
    // An order that is present but empty is written as "", which reads back as present.
    if (column.order) {
        json["order"] = *column.order;
    }
    return json;
}

// The views point into column.order, so they hold only while the column lives and its order is not
// assigned. Runs of spaces give no empty ids: in "a1  b2" the ends found are 2, 3 and 6, the
// second piece has no length and is skipped, and the result is a1, b2.
std::vector<std::string_view> orderedIds(const Column& column) {
    std::vector<std::string_view> ids;
    if (!column.order) {
        return ids;
    }
    const std::string_view order = *column.order;
    std::size_t start = 0;
    while (start < order.size()) {
        std::size_t end = order.find(' ', start);
        if (end == std::string_view::npos) {
            end = order.size();
        }
        if (end > start) {
            ids.push_back(order.substr(start, end - start));
        }
        start = end + 1;
    }
    return ids;
}

// Leaves out empty ids as well, since they could not be read back: "a1", "", "b 2", "c3" gives "a1
// c3". When no id is left the result is an empty text.
std::string orderOf(const std::vector<std::string>& ids) {
    std::string order;
    for (const auto& id : ids) {
        if (id.empty() || id.find(' ') != std::string::npos) {
            continue;
        }
        if (!order.empty()) {
            order += ' ';
        }
        order += id;
    }
    return order;
}

Json toJson(const Entry& entry) {
    Json json = Json::object();
    json["id"] = entry.id;
    json["title"] = entry.title;
    json["content"] = entry.content.str();
    json["tags"] = entry.tags;
    putOptional(json, "projectId", entry.projectId);
    putOptional(json, "columnId", entry.columnId);
    json["createdAt"] = entry.createdAt.str();
    json["updatedAt"] = entry.updatedAt.str();
    json["pinned"] = entry.pinned;
    json["archived"] = entry.archived;
    json["deleted"] = entry.deleted;
    putOptional(json, "reminder", entry.reminder);
    putOptional(json, "scheduledDate", entry.scheduledDate);
    return json;
}

Json toJson(const Project& project) {
    Json json = Json::object();
    json["id"] = project.id;
    json["title"] = project.title;
    json["description"] = project.description;
    json["color"] = project.color;
    // Written even when there are no columns, because projectFromJson refuses a project without
    // the array.
    Json columns = Json::array();
    for (const auto& column : project.columns) {
        columns.push_back(toJson(column));
    }
    json["columns"] = std::move(columns);
    json["createdAt"] = project.createdAt;
    json["updatedAt"] = project.updatedAt;
    json["pinned"] = project.pinned;
    json["archived"] = project.archived;
    json["deleted"] = project.deleted;
    return json;
}

Json toJson(const CrashLogEntry& record) {
    Json json = Json::object();
    json["id"] = record.id;
    json["timestamp"] = record.timestamp;
    json["action"] = record.action;
    json["details"] = record.details;
    json["level"] = record.level;
    return json;
}

std::optional<Column> columnFromJson(const Json& json) {
    Column column;
    if (!json.is_object() || !readText(json, "id", column.id) ||
        !readText(json, "title", column.title) || !readText(json, "color", column.color) ||
        !readBool(json, "pinned", column.pinned) || !readOptional(json, "order", column.order)) {
        return std::nullopt;
    }
    return column;
}

// Only projectId, columnId, reminder and scheduledDate may be missing. The readers check types and
// not formats, so any string passes as a scheduledDate.
std::optional<Entry> entryFromJson(const Json& json) {
    Entry entry;
    if (!json.is_object() || !readText(json, "id", entry.id) ||
        !readText(json, "title", entry.title) || !readText(json, "content", entry.content) ||
        !readTags(json, entry.tags) || !readOptional(json, "projectId", entry.projectId) ||
        !readOptional(json, "columnId", entry.columnId) ||
        !readText(json, "createdAt", entry.createdAt) ||
        !readText(json, "updatedAt", entry.updatedAt) || !readBool(json, "pinned", entry.pinned) ||
        !readBool(json, "archived", entry.archived) || !readBool(json, "deleted", entry.deleted) ||
        !readOptional(json, "reminder", entry.reminder) ||
        !readOptional(json, "scheduledDate", entry.scheduledDate)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<Project> projectFromJson(const Json& json) {
    Project project;
    if (!json.is_object() || !readText(json, "id", project.id) ||
        !readText(json, "title", project.title) ||
        !readText(json, "description", project.description) ||
        !readText(json, "color", project.color) ||
        !readText(json, "createdAt", project.createdAt) ||
        !readText(json, "updatedAt", project.updatedAt) ||
        !readBool(json, "pinned", project.pinned) ||
        !readBool(json, "archived", project.archived) ||
        !readBool(json, "deleted", project.deleted)) {
        return std::nullopt;
    }
    const auto columns = json.find("columns");
    if (columns == json.end() || !columns->is_array()) {
        return std::nullopt;
    }
    // One bad column refuses the whole project, so a project is never read with some of its
    // columns gone. Their order in the array is kept.
    for (const auto& item : *columns) {
        auto column = columnFromJson(item);
        if (!column) {
            return std::nullopt;
        }
        project.columns.push_back(std::move(*column));
    }
    return project;
}

std::optional<CrashLogEntry> logFromJson(const Json& json) {
    CrashLogEntry record;
    if (!json.is_object() || !readText(json, "id", record.id) ||
        !readText(json, "timestamp", record.timestamp) ||
        !readText(json, "action", record.action) || !readText(json, "details", record.details) ||
        !readText(json, "level", record.level)) {
        return std::nullopt;
    }
    return record;
}

std::string encodeTags(const std::vector<std::string>& tags) {
    return compact(Json(tags));
}

std::string encodeColumns(const std::vector<Column>& columns) {
    // Starts as an array because a default Json is null, and a project with no columns would then
    // be encoded as "null" instead of "[]".
    Json json = Json::array();
    for (const auto& column : columns) {
        json.push_back(toJson(column));
    }
    return compact(json);
}

} // namespace quillary::state
