#pragma once

#include "state/Records.h"
#include "storage/Types.h"

#include <string>

// Every SQL text of the journal, the values bound to them, and the mapping from rows to records.
namespace quillary::state::sql {

// The entries in two halves read side by side, divided at half the largest rowid: together
// every row once, in the table's own (rowid) order.
inline constexpr const char* kEntriesMiddle = "SELECT max(rowid) / 2 FROM entries";
inline constexpr const char* kReadEntriesUpTo =
    "SELECT * FROM entries WHERE rowid <= $1 ORDER BY rowid";
inline constexpr const char* kReadEntriesAfter =
    "SELECT * FROM entries WHERE rowid > $1 ORDER BY rowid";
inline constexpr const char* kReadProjects = "SELECT * FROM projects";
inline constexpr const char* kReadLog = "SELECT * FROM crashlog ORDER BY timestamp DESC LIMIT 500";
inline constexpr const char* kInsertEntry =
    "INSERT INTO entries (id, title, content, tags, projectId, columnId, createdAt, updatedAt, "
    "pinned, archived, deleted, reminder, scheduledDate)\n"
    "     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)";
inline constexpr const char* kUpdateEntry =
    "UPDATE entries SET title = $1, content = $2, tags = $3, projectId = $4, columnId = $5, "
    "updatedAt = $6, pinned = $7, archived = $8, deleted = $9, reminder = $10, "
    "scheduledDate = $11 WHERE id = $12";
inline constexpr const char* kDeleteEntry = "DELETE FROM entries WHERE id = $1";
inline constexpr const char* kInsertProject =
    "INSERT INTO projects (id, title, description, color, columns, createdAt, updatedAt, pinned, "
    "archived, deleted) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";
inline constexpr const char* kUpdateProject =
    "UPDATE projects SET title = $1, description = $2, color = $3, columns = $4, updatedAt = $5, "
    "pinned = $6, archived = $7, deleted = $8 WHERE id = $9";
inline constexpr const char* kDeleteProject = "DELETE FROM projects WHERE id = $1";
inline constexpr const char* kInsertLog =
    "INSERT INTO crashlog (id, timestamp, action, details, level) VALUES ($1, $2, $3, $4, $5)";
inline constexpr const char* kClearLog = "DELETE FROM crashlog";
inline constexpr const char* kReadCustomTags = "SELECT name FROM customtags ORDER BY position";
inline constexpr const char* kClearCustomTags = "DELETE FROM customtags";
inline constexpr const char* kInsertCustomTag =
    "INSERT INTO customtags (position, name) VALUES ($1, $2)";

storage::Json insertValues(const Entry& entry);
storage::Json updateValues(const Entry& entry);
storage::Json insertValues(const Project& project);
storage::Json updateValues(const Project& project);
storage::Json insertValues(const CrashLogEntry& record);

// Builds records from rows as the service steps them, on its thread: a large journal is read
// without first becoming rows of JSON values. A `tags` or `columns` text that is not the JSON it
// should be stops the reading, with the reason in error().
class EntryRows final {
public:
    void operator()(const storage::RowView& row);
    EntryList& list() { return m_list; }
    const std::string& error() const { return m_error; }

private:
    EntryPtr build(const storage::RowView& row);

    std::vector<int> m_columns; // by field, resolved from the first row's names
    EntryList m_list;
    std::string m_error;
};

class ProjectRows final {
public:
    void operator()(const storage::RowView& row);
    ProjectList& list() { return m_list; }
    const std::string& error() const { return m_error; }

private:
    std::vector<int> m_columns;
    ProjectList m_list;
    std::string m_error;
};

CrashLogEntry logFromRow(storage::Row& row);

} // namespace quillary::state::sql
