/*
 * Builds entries and projects with fixed times and contents, and a reducer environment whose
 * clock, ids and log calls a test can predict and inspect. Records come back as shared pointers to
 * const, so a test that needs other values copies one first. The environment's functions point
 * back into the TestEnv that made them, which must therefore outlive them.
 */
#pragma once

// Small journals and a deterministic reducer environment for the state tests.

#include "state/Reducer.h"

#include <string>
#include <vector>

namespace quillary::state::test {

inline EntryPtr makeEntry(std::string id, std::string title, bool pinned = false,
                          bool archived = false, bool deleted = false,
                          std::optional<std::string> projectId = std::nullopt) {
    Entry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.content = "<p>" + e.title + "</p>";
    e.createdAt = "2026-01-02T10:00:00.000Z";
    e.updatedAt = e.createdAt;
    e.pinned = pinned;
    e.archived = archived;
    e.deleted = deleted;
    e.projectId = std::move(projectId);
    // "c1" is the first column makeProject creates, so a filed entry lands in a column that
    // exists.
    if (e.projectId) {
        e.columnId = "c1";
    }
    return std::make_shared<const Entry>(std::move(e));
}

inline ProjectPtr makeProject(std::string id, std::string title, bool archived = false,
                              bool deleted = false) {
    Project p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.color = "#06b6d4";
    p.columns = {Column{"c1", "Задачи", "#ef4444", false, std::nullopt},
                 Column{"c2", "Готово", "#22c55e", false, std::nullopt}};
    p.createdAt = "2026-01-01T09:00:00.000Z";
    p.updatedAt = p.createdAt;
    p.archived = archived;
    p.deleted = deleted;
    return std::make_shared<const Project>(std::move(p));
}

// A clock that moves on a second per call, ids "id1", "id2", …, and a record of what the
// event log sent to the database.
struct TestEnv {
    int ticks = 0;
    int ids = 0;
    std::vector<CrashLogEntry> inserted;
    int cleared = 0;

    ReducerEnv env(bool databaseOpen = true) {
        ReducerEnv e;
        e.now = [this] {
            // Tick 75 gives 12:01:15. The minutes wrap at 60, so times repeat after 3600 calls.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "2026-03-01T12:%02d:%02d.000Z", ticks / 60 % 60,
                          ticks % 60);
            ++ticks;
            return std::string(buffer);
        };
        e.newId = [this] { return "id" + std::to_string(++ids); };
        // With the database closed, both log functions are left unassigned.
        if (databaseOpen) {
            e.insertLog = [this](const CrashLogEntry& r) { inserted.push_back(r); };
            e.clearLog = [this] { ++cleared; };
        }
        return e;
    }
};

} // namespace quillary::state::test
