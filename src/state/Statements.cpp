/*
 * Translates between records and database rows in both directions. For writing, a record becomes a
 * JSON array whose positions match the numbered parameters of its SQL text. For reading, the row
 * builders look up column positions by name on their first row, reuse them for the rest, and
 * collect finished records in a list. Missing columns and unexpected kinds give empty values,
 * except in the list columns, where bad content sets an error that ends the building of records.
 */
#include "state/Statements.h"

#include "state/Arena.h"
#include "state/JsonDepth.h"

#include <cstdlib>

namespace quillary::state::sql {

namespace {

using storage::Json;

// Flags are bound as the numbers 1 and 0, which flagAt reads back as true and false.
Json flag(bool value) {
    return value ? 1 : 0;
}

// None, null and the empty text are all stored as NULL.
Json optionalText(const std::optional<std::string>& value) {
    return value && !value->empty() ? Json(*value) : Json(nullptr);
}

// Moves a text column out of the row; NULL and other kinds give the empty text.
std::string takeText(storage::Row& row, const char* column) {
    // A missing column is treated like NULL, so a narrower select still gives a usable record.
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string()) {
        return {};
    }
    return std::move(it->get_ref<std::string&>());
}

// Reads as the number zero in any form: 0, 0.0, "0", "0.0", " -0 ".
bool textIsZero(std::string_view text) {
    // strtod needs a terminating zero, which a view into a row does not promise.
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    // No number was found at all, as in "" or "yes": that is not zero, so flagAt takes such a text
    // as true.
    if (end == begin) {
        return false;
    }
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
        ++end;
    }
    // The whole text must be used up: "0 " counts as zero, while "0x" followed by other letters or
    // "0 a" does not.
    return *end == '\0' && number == 0.0;
}

using Kind = storage::RowView::Kind;

// The view points into the row's own text, so it is copied or packed before the row moves on. A
// column of -1, one the row lacks, gives the empty text.
std::string_view textViewAt(const storage::RowView& row, int column) {
    return column >= 0 && row.kind(column) == Kind::Text ? row.text(column) : std::string_view();
}

std::string textAt(const storage::RowView& row, int column) {
    return std::string(textViewAt(row, column));
}

// Keeps absent apart from empty: NULL gives no value, a stored "" gives an empty text.
// optionalText writes both as NULL, so an empty text saved through it comes back absent.
std::optional<std::string> optionalTextAt(const storage::RowView& row, int column) {
    if (column < 0 || row.kind(column) != Kind::Text) {
        return std::nullopt;
    }
    return std::string(row.text(column));
}

// True for a non-zero value; false for zero (in any form) and NULL.
bool flagAt(const storage::RowView& row, int column) {
    if (column < 0) {
        return false;
    }
    switch (row.kind(column)) {
    case Kind::Null:
        return false;
    case Kind::Integer:
        return row.integer(column) != 0;
    case Kind::Real:
        return row.real(column) != 0.0;
    case Kind::Text:
        return !textIsZero(row.text(column));
    case Kind::Blob:
        return true;
    }
    return false;
}

// Gives one position per name, in the order of the names, with -1 for a name the row lacks.
// Callers index the result by that order, so the list of names and the field numbers must change
// together.
std::vector<int> resolve(const storage::RowView& row,
                         std::initializer_list<std::string_view> names) {
    std::vector<int> columns;
    for (const auto name : names) {
        int found = -1;
        for (int c = 0; c < row.columns(); ++c) {
            if (row.name(c) == name) {
                found = c; // a repeated name: its last column, as a select would keep
            }
        }
        columns.push_back(found);
    }
    return columns;
}

// Tag lists as this program writes them, ["a","b"] with no escapes, read without a JSON parser:
// a hundred thousand of them are read at every start. Anything else is left to the parser.
std::optional<std::vector<std::string>> simpleNames(std::string_view text) {
    std::vector<std::string> names;
    if (text == "[]") {
        return names;
    }
    // The shortest list with a name is [""], four characters. A backslash means an escape, which
    // the plain search for the next quote below would misread.
    if (text.size() < 4 || text.front() != '[' || text.back() != ']' ||
        text.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    // In ["a","b"] the first quote is at 1 and its partner at 3, the comma at 4, the second name
    // runs from 5 to 7, and the bracket at 8 ends the nine characters. Since the last character is
    // a bracket, a quote or comma always has another after it, so text[i] stays in range.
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
        // A space after a name or a comma also ends up at the parser, which accepts it.
        if (text[i] != ',') {
            return std::nullopt;
        }
        ++i;
    }
}

// The JSON list of a list column; NULL or the empty text gives the empty list.
std::optional<Json> listAt(const storage::RowView& row, int column, const char* name,
                           std::string& error) {
    if (column < 0 || row.kind(column) == Kind::Null) {
        return Json::array();
    }
    // A number or blob becomes "?", which is not JSON, so it fails below with the same message as
    // a malformed text.
    const std::string_view text = row.kind(column) == Kind::Text ? row.text(column) : "?";
    if (text.empty()) {
        return Json::array();
    }
    // Checked before parsing, so that no value nested beyond the limit is ever built.
    if (!jsonDepthWithin(text)) {
        error = std::string(name) + " of a row is nested deeper than " +
                std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    // With exceptions turned off, malformed text gives a discarded value, which is not an array;
    // one test therefore catches both bad syntax and a wrong type.
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_array()) {
        error =
            std::string(name) + " of a row is not a JSON array: " + std::string(text.substr(0, 80));
        return std::nullopt;
    }
    return parsed;
}

} // namespace

// The order is that of $1 to $13 in kInsertEntry. An absent reminder is stored as 0, the same as
// false, and both read back as absent.
Json insertValues(const Entry& e) {
    return Json::array({e.id, e.title, e.content.str(), encodeTags(e.tags),
                        optionalText(e.projectId), optionalText(e.columnId), e.createdAt.str(),
                        e.updatedAt.str(), flag(e.pinned), flag(e.archived), flag(e.deleted),
                        flag(e.reminder.value_or(false)), optionalText(e.scheduledDate)});
}

// The order follows kUpdateEntry, not the insert: the id comes last, as $12 in its WHERE clause,
// and createdAt is left out because an update keeps it.
Json updateValues(const Entry& e) {
    return Json::array({e.title, e.content.str(), encodeTags(e.tags), optionalText(e.projectId),
                        optionalText(e.columnId), e.updatedAt.str(), flag(e.pinned),
                        flag(e.archived), flag(e.deleted), flag(e.reminder.value_or(false)),
                        optionalText(e.scheduledDate), e.id});
}

Json insertValues(const Project& p) {
    return Json::array({p.id, p.title, p.description, p.color, encodeColumns(p.columns),
                        p.createdAt, p.updatedAt, flag(p.pinned), flag(p.archived),
                        flag(p.deleted)});
}

// As for entries, the id moves to the end ($9) and createdAt is not written.
Json updateValues(const Project& p) {
    return Json::array({p.title, p.description, p.color, encodeColumns(p.columns), p.updatedAt,
                        flag(p.pinned), flag(p.archived), flag(p.deleted), p.id});
}

Json insertValues(const CrashLogEntry& r) {
    return Json::array({r.id, r.timestamp, r.action, r.details, r.level});
}

void EntryRows::operator()(const storage::RowView& row) {
    // The first error is kept and later rows are passed over, so the list then holds only the
    // records before the bad row.
    if (!m_error.empty()) {
        return;
    }
    if (auto entry = build(row)) {
        m_list.push_back(std::move(entry));
    }
}

EntryPtr EntryRows::build(const storage::RowView& row) {
    // resolve gives thirteen positions even when names are missing, so this is empty only before
    // the first row. Later rows must have the same columns in the same order.
    if (m_columns.empty()) {
        m_columns = resolve(row, {"id", "title", "content", "tags", "projectId", "columnId",
                                  "createdAt", "updatedAt", "pinned", "archived", "deleted",
                                  "reminder", "scheduledDate"});
    }
    const auto at = [this](int field) { return m_columns[static_cast<std::size_t>(field)]; };
    // Each record lives as long as the journal is open: its memory comes from the arena, in one
    // run with its neighbours.
    ArenaScope arena;
    auto entry = std::make_shared<Entry>();
    const int tags = at(3);
    // The quick reader takes the common form; NULL, the empty text and everything it declines go
    // through listAt, where the first two give no tags.
    auto simple =
        tags >= 0 && row.kind(tags) == Kind::Text ? simpleNames(row.text(tags)) : std::nullopt;
    if (simple) {
        entry->tags = std::move(*simple);
    } else {
        const auto list = listAt(row, tags, "tags", m_error);
        if (!list) {
            // listAt has already put the reason in m_error; the half-built entry is dropped.
            return nullptr;
        }
        for (const auto& tag : *list) {
            if (!tag.is_string()) {
                m_error = "tags of a row hold something other than names";
                return nullptr;
            }
            entry->tags.push_back(tag.get<std::string>());
        }
    }
    // The numbers passed to `at` are places in the list of names given to resolve above: 0 is id,
    // 12 is scheduledDate.
    entry->id = textAt(row, at(0));
    entry->title = textAt(row, at(1));
    entry->content = PackedText(textViewAt(row, at(2)));
    entry->projectId = optionalTextAt(row, at(4));
    entry->columnId = optionalTextAt(row, at(5));
    entry->createdAt = SmallText(textViewAt(row, at(6)));
    entry->updatedAt = SmallText(textViewAt(row, at(7)));
    entry->pinned = flagAt(row, at(8));
    entry->archived = flagAt(row, at(9));
    entry->deleted = flagAt(row, at(10));
    if (flagAt(row, at(11))) {
        entry->reminder = true; // absent for NULL and for zero in any form
    }
    entry->scheduledDate = optionalTextAt(row, at(12));
    return entry;
}

void ProjectRows::operator()(const storage::RowView& row) {
    if (!m_error.empty()) {
        return;
    }
    if (m_columns.empty()) {
        m_columns = resolve(row, {"id", "title", "description", "color", "columns", "createdAt",
                                  "updatedAt", "pinned", "archived", "deleted"});
    }
    const auto at = [this](int field) { return m_columns[static_cast<std::size_t>(field)]; };
    auto project = std::make_shared<Project>();
    const auto columns = listAt(row, at(4), "columns", m_error);
    // An error leaves before the push at the end, so a project with only some of its columns never
    // reaches the list.
    if (!columns) {
        return;
    }
    for (const auto& item : *columns) {
        auto column = columnFromJson(item);
        if (!column) {
            m_error = "columns of a row hold something other than columns";
            return;
        }
        project->columns.push_back(std::move(*column));
    }
    project->id = textAt(row, at(0));
    project->title = textAt(row, at(1));
    project->description = textAt(row, at(2));
    project->color = textAt(row, at(3));
    project->createdAt = textAt(row, at(5));
    project->updatedAt = textAt(row, at(6));
    project->pinned = flagAt(row, at(7));
    project->archived = flagAt(row, at(8));
    project->deleted = flagAt(row, at(9));
    m_list.push_back(std::move(project));
}

// Uses up the row: its texts are moved into the record, so they must not be read from the row
// afterwards.
CrashLogEntry logFromRow(storage::Row& row) {
    return CrashLogEntry{takeText(row, "id"), takeText(row, "timestamp"), takeText(row, "action"),
                         takeText(row, "details"), takeText(row, "level")};
}

} // namespace quillary::state::sql
