/*
 * Lets a test name just the fields it cares about and get back an immutable shared record, as the
 * store's lists hold them, and reduces such a list to its ids for a plain comparison.
 */
#pragma once

// Entries for the view tests, built field by field.

#include "state/Records.h"

#include <string>
#include <vector>

namespace quillary::ui::test {

// Designated initializers must follow the order of declaration, so moving a field here breaks the
// callers that name it.
struct EntryFields {
    std::string id;
    std::string title;
    std::string content = {};
    std::vector<std::string> tags = {};
    bool pinned = false;
    std::string createdAt = "2026-01-05T10:00:00.000Z";
    bool archived = false;
    bool deleted = false;
    std::optional<std::string> projectId = std::nullopt;
    std::optional<bool> reminder = std::nullopt;
    std::optional<std::string> columnId = std::nullopt;
};

inline state::EntryPtr entry(EntryFields fields) {
    state::Entry e;
    e.id = std::move(fields.id);
    e.title = std::move(fields.title);
    e.content = std::move(fields.content);
    e.tags = std::move(fields.tags);
    e.pinned = fields.pinned;
    e.createdAt = std::move(fields.createdAt);
    // Copied from e.createdAt because fields.createdAt has already been moved from. An entry thus
    // starts as never edited.
    e.updatedAt = e.createdAt;
    e.archived = fields.archived;
    e.deleted = fields.deleted;
    e.projectId = std::move(fields.projectId);
    e.columnId = std::move(fields.columnId);
    e.reminder = fields.reminder;
    return std::make_shared<const state::Entry>(std::move(e));
}

// The ids of a list of records (entries, projects), in order.
template <typename List> std::vector<std::string> ids(const List& list) {
    std::vector<std::string> out;
    for (const auto& record : list) {
        out.push_back(record->id);
    }
    return out;
}

} // namespace quillary::ui::test
