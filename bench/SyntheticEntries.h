#pragma once

// The synthetic journal's entries as records, each with its search text worked out as the
// background warm-up leaves it by the time anyone types: for the benchmarks of the views.

#include "SyntheticJournal.h"
#include "state/Records.h"

#include <memory>
#include <optional>
#include <string>

namespace quillary::bench {

inline state::EntryList syntheticEntryList(std::size_t count) {
    const auto text = [](const storage::Json& value) {
        return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
    };
    SyntheticJournal journal;
    state::EntryList list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const storage::Json v = journal.entryValues(i);
        state::Entry e;
        e.id = v[0];
        e.title = v[1];
        e.content = v[2].get<std::string>();
        e.tags = v[3].get<std::vector<std::string>>();
        e.projectId = text(v[4]);
        e.columnId = text(v[5]);
        e.createdAt = v[6].get<std::string>();
        e.updatedAt = v[7].get<std::string>();
        e.pinned = v[8] == 1;
        e.archived = v[9] == 1;
        e.deleted = v[10] == 1;
        e.reminder = v[11] == 1;
        e.scheduledDate = text(v[12]);
        list.push_back(std::make_shared<const state::Entry>(std::move(e)));
        (void)list.back()->text();
    }
    return list;
}

} // namespace quillary::bench
