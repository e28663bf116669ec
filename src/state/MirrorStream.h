#pragma once

#include "state/Mirror.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quillary::state {

struct MirrorStreamResult {
    MirrorContent content;
    // Elements of "entries", "projects" and "crashLog" that are not complete records of the
    // right types: left out of the lists.
    std::size_t skipped = 0;
    // Why the copy cannot be used at all ("not valid JSON", "not a JSON object", "nested deeper
    // than 512 levels", or the file could not be opened or read). The lists are then empty.
    std::optional<std::string> error;
};

// Reads a copy of the stored state straight into records, streaming it through a small buffer:
// no text of the whole file and no JSON tree is ever held, so the memory taken is the records'
// own. The outcome is the one the JSON tree gives: the same records (each read as
// `entryFromJson`, `projectFromJson` and `logFromJson` read one: unknown members ignored, the
// last of repeated keys wins), the same count of skipped elements and the same verdict on texts
// that are not JSON, not an object or nested too deep. Any thread may call it.
MirrorStreamResult readMirrorStream(const std::filesystem::path& file);

} // namespace quillary::state
