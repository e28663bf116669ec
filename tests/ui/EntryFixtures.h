#pragma once

// Entries for the view tests, built field by field.

#include "state/Records.h"

#include <string>
#include <vector>

namespace quillary::ui::test {

struct EntrySpec {
    std::string id;
    std::string title;
    std::string content;
    std::vector<std::string> tags = {};
    bool pinned = false;
    std::string createdAt = "2026-01-05T10:00:00.000Z";
    bool archived = false;
    bool deleted = false;
    std::optional<std::string> projectId = std::nullopt;
    std::optional<bool> reminder = std::nullopt;
};

inline state::EntryPtr entry(EntrySpec spec) {
    state::Entry e;
    e.id = std::move(spec.id);
    e.title = std::move(spec.title);
    e.content = std::move(spec.content);
    e.tags = std::move(spec.tags);
    e.pinned = spec.pinned;
    e.createdAt = std::move(spec.createdAt);
    e.updatedAt = e.createdAt;
    e.archived = spec.archived;
    e.deleted = spec.deleted;
    e.projectId = std::move(spec.projectId);
    e.reminder = spec.reminder;
    return std::make_shared<const state::Entry>(std::move(e));
}

inline std::vector<std::string> ids(const state::EntryList& list) {
    std::vector<std::string> out;
    for (const auto& e : list) {
        out.push_back(e->id);
    }
    return out;
}

} // namespace quillary::ui::test
