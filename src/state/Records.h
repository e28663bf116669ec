#pragma once

#include "state/Derived.h"
#include "state/SearchText.h"
#include "storage/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillary::state {

using Json = storage::Json;

// What search reads from every entry, worked out once per record: the content's plain text and
// the title, lower-cased, in search's compact form. Only these are kept (at their exact size):
// the plain text itself is made again when an excerpt or an export asks for it. The collation
// keys of the title and the first tag serve sorting.
struct EntryText {
    SearchText content;
    SearchText title;
};
struct EntrySortKeys {
    std::string title;
    std::string firstTag;
};

struct Column {
    std::string id;
    std::string title;
    std::string color;
    bool pinned = false;

    bool operator==(const Column&) const = default;
};

// One journal note. Immutable once shared: change a copy, then share the copy.
struct Entry {
    std::string id;
    std::string title;
    std::string content; // an HTML fragment
    std::vector<std::string> tags;
    std::optional<std::string> projectId;
    std::optional<std::string> columnId;
    std::string createdAt; // timestamp, UTC, YYYY-MM-DDTHH:MM:SS.sssZ
    std::string updatedAt;
    bool pinned = false;
    bool archived = false;
    bool deleted = false;
    std::optional<bool> reminder;             // absent means off
    std::optional<std::string> scheduledDate; // day key YYYY-MM-DD

    const EntryText& text() const;
    const EntrySortKeys& sortKeys() const;
    // The content as plain text, made on each call.
    std::string plainText() const;

    // Field by field; what is worked out from the fields does not count.
    bool operator==(const Entry& other) const;

private:
    Derived<EntryText> m_text;
    Derived<EntrySortKeys> m_sortKeys;
};

struct Project {
    std::string id;
    std::string title;
    std::string description;
    std::string color;
    std::vector<Column> columns;
    std::string createdAt;
    std::string updatedAt;
    bool pinned = false;
    bool archived = false;
    bool deleted = false;

    bool operator==(const Project&) const = default;
};

struct CrashLogEntry {
    std::string id;
    std::string timestamp;
    std::string action;
    std::string details;
    std::string level; // "info", "warn" or "error"

    bool operator==(const CrashLogEntry&) const = default;
};

using EntryPtr = std::shared_ptr<const Entry>;
using ProjectPtr = std::shared_ptr<const Project>;
using LogPtr = std::shared_ptr<const CrashLogEntry>;
using EntryList = std::vector<EntryPtr>;
using ProjectList = std::vector<ProjectPtr>;
using CrashLog = std::vector<LogPtr>;

// JSON forms: keys in field order, optional fields omitted when absent.
Json toJson(const Column& column);
Json toJson(const Entry& entry);
Json toJson(const Project& project);
Json toJson(const CrashLogEntry& record);

// Reads a complete record of the right types; absent and null optional fields both mean none.
// Anything else (a missing field, a wrong type) gives nothing.
std::optional<Column> columnFromJson(const Json& json);
std::optional<Entry> entryFromJson(const Json& json);
std::optional<Project> projectFromJson(const Json& json);
std::optional<CrashLogEntry> logFromJson(const Json& json);

// The database encodings of the two list fields: compact JSON texts.
std::string encodeTags(const std::vector<std::string>& tags);
std::string encodeColumns(const std::vector<Column>& columns);

// Compact JSON text, never throwing on text that is not UTF-8.
std::string compact(const Json& json);

} // namespace quillary::state
