#pragma once

#include "state/Derived.h"
#include "state/PackedText.h"
#include "state/SearchText.h"
#include "state/SmallText.h"
#include "storage/JsonFwd.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::state {

using Json = storage::Json;

// Two texts kept in one block of the arena, right after this header, with a mark for each.
// What is worked out from a record and kept beside it takes this form.
class TextPair {
public:
    static void operator delete(void* block);

protected:
    TextPair() = default;
    // A block for a kind of pair that adds no members of its own.
    template <typename Pair>
    static std::unique_ptr<const Pair> make(std::string_view first, std::string_view second,
                                            bool firstMark = false, bool secondMark = false);
    std::string_view first() const { return {bytes(), m_firstSize}; }
    std::string_view second() const { return {bytes() + m_firstSize, m_secondSize}; }
    bool firstMark() const { return m_firstMark; }
    bool secondMark() const { return m_secondMark; }

private:
    static void* allocate(std::size_t bytes);
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

    std::uint32_t m_firstSize = 0;
    std::uint32_t m_secondSize = 0;
    bool m_firstMark = false;
    bool m_secondMark = false;
};

template <typename Pair>
std::unique_ptr<const Pair> TextPair::make(std::string_view first, std::string_view second,
                                           bool firstMark, bool secondMark) {
    static_assert(sizeof(Pair) == sizeof(TextPair));
    auto* pair = new (allocate(sizeof(TextPair) + first.size() + second.size())) Pair();
    pair->m_firstSize = static_cast<std::uint32_t>(first.size());
    pair->m_secondSize = static_cast<std::uint32_t>(second.size());
    pair->m_firstMark = firstMark;
    pair->m_secondMark = secondMark;
    char* bytes = reinterpret_cast<char*>(static_cast<TextPair*>(pair) + 1);
    std::copy(first.begin(), first.end(), bytes);
    std::copy(second.begin(), second.end(), bytes + first.size());
    return std::unique_ptr<const Pair>(pair);
}

// What search reads from every entry, worked out once per record: the content's plain text and
// the title's displayed start, folded for search (foldForSearch), in search's compact form. Only
// these are kept, at their exact size: the plain text itself is made again when an excerpt or an
// export asks for it.
class EntryText final : public TextPair {
public:
    static std::unique_ptr<const EntryText> make(std::string_view contentFolded,
                                                 std::string_view titleFolded);
    SearchTextView content() const { return {first(), firstMark()}; }
    SearchTextView title() const { return {second(), secondMark()}; }

private:
    friend class TextPair;
    EntryText() = default;
};

// The collation keys of the title's displayed start and of the first tag, for sorting (titles
// alike that far keep their order); worked out when a sort by either first asks for them.
class EntrySortKeys final : public TextPair {
public:
    static std::unique_ptr<const EntrySortKeys> make(std::string_view title,
                                                     std::string_view firstTag) {
        return TextPair::make<EntrySortKeys>(title, firstTag);
    }
    std::string_view title() const { return first(); }
    std::string_view firstTag() const { return second(); }

private:
    friend class TextPair;
    EntrySortKeys() = default;
};

struct Column {
    std::string id;
    std::string title;
    std::string color;
    bool pinned = false;
    // The ids of the column's cards in the order the user gave them, separated by spaces (the
    // JSON form's "order", which readers that know nothing of it skip). Cards not named here
    // come after the named ones, in store order.
    std::optional<std::string> order = std::nullopt;

    bool operator==(const Column&) const = default;
};

// The ids a column's order names, in that order.
std::vector<std::string_view> orderedIds(const Column& column);
// The order naming `ids` (ids holding a space cannot be named and are left out).
std::string orderOf(const std::vector<std::string>& ids);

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

    // The start of the title that views lay out and that search and sorting read; see
    // kDisplayChars. The whole of a title that is not cut short.
    std::string_view displayTitle() const;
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
