#pragma once

#include "state/Derived.h"
#include "state/PackedText.h"
#include "state/SearchText.h"
#include "state/SmallText.h"
#include "storage/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::state {

using Json = storage::Json;

// What search reads from every entry, worked out once per record: the content's plain text and
// the title, lower-cased, in search's compact form. Only these are kept, in one block of the
// arena at their exact size: the plain text itself is made again when an excerpt or an export
// asks for it.
class EntryText final {
public:
    static std::unique_ptr<const EntryText> make(std::string_view contentLower,
                                                 std::string_view titleLower);
    SearchTextView content() const;
    SearchTextView title() const;

    static void operator delete(void* block);

private:
    EntryText() = default;
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

    std::uint32_t m_contentSize = 0;
    std::uint32_t m_titleSize = 0;
    bool m_contentCompact = false;
    bool m_titleCompact = false;
};

// The collation keys of the title and of the first tag, for sorting; worked out when a sort by
// either first asks for them, and kept in one block of the arena.
class EntrySortKeys final {
public:
    static std::unique_ptr<const EntrySortKeys> make(std::string_view title,
                                                     std::string_view firstTag);
    std::string_view title() const { return {bytes(), m_titleSize}; }
    std::string_view firstTag() const { return {bytes() + m_titleSize, m_tagSize}; }

    static void operator delete(void* block);

private:
    EntrySortKeys() = default;
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

    std::uint32_t m_titleSize = 0;
    std::uint32_t m_tagSize = 0;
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
    PackedText content; // an HTML fragment
    std::vector<std::string> tags;
    std::optional<std::string> projectId;
    std::optional<std::string> columnId;
    SmallText updatedAt; // timestamp, UTC, YYYY-MM-DDTHH:MM:SS.sssZ
    // The fields a walk over the whole journal reads (sorting by time, the calendar) lie side by
    // side, so that each record costs as few cache lines as can be.
    SmallText createdAt;
    bool pinned = false;
    bool archived = false;
    bool deleted = false;
    std::optional<bool> reminder;             // absent means off
    std::optional<std::string> scheduledDate; // day key YYYY-MM-DD

    const EntryText& text() const;
    const EntrySortKeys& sortKeys() const;
    bool hasSortKeys() const { return m_sortKeys.ready(); }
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
