#pragma once

#include "storage/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillary::bench {

// Made-up but realistic journal content, the same for the same seed.
class SyntheticJournal final {
public:
    explicit SyntheticJournal(std::uint32_t seed = 42);

    // The 13 values of the insert-entry statement for entry `index`: id, title, content (HTML of
    // about 1 KB), tags, projectId, columnId, createdAt, updatedAt, pinned, archived, deleted,
    // reminder, scheduledDate.
    storage::Json entryValues(std::size_t index);
    // The 10 values of the insert-project statement for project `index` ("p0", "p1", …).
    storage::Json projectValues(std::size_t index);
    // The 5 values of the crash-log insert for record `index`.
    storage::Json logValues(std::size_t index);

private:
    std::uint32_t next();
    std::string paragraph(std::size_t words);

    std::uint32_t m_state;
};

// The statement the journal uses to insert one entry.
inline constexpr const char* kInsertEntry =
    "INSERT INTO entries (id, title, content, tags, projectId, columnId, createdAt, updatedAt, "
    "pinned, archived, deleted, reminder, scheduledDate)\n"
    "     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)";

} // namespace quillary::bench
