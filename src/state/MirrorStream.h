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
    // Arrays and objects that open deeper than kMaxJsonDepth levels: left out unread. Only a
    // member nobody reads, or the element of a field that makes its record one of the skipped
    // ones, lies that deep; the rest of the copy is read as usual.
    std::size_t tooDeep = 0;
    // An object, but not a copy of the state: it has a member the copy never has (an export's
    // "exportedAt", say), or none of the copy's four.
    bool foreign = false;
    // Why the copy cannot be used at all ("not valid JSON", "not a JSON object", or the file
    // could not be opened or read). The lists are then empty.
    std::optional<std::string> error;
};

// Reads a copy of the stored state straight into records, streaming it through a small buffer:
// no text of the whole file and no JSON tree is ever held, so the memory taken is the records'
// own. The bytes are read as UTF-8 the way an import reads a file (storage::decodeUtf8Lossily:
// each bad sequence becomes U+FFFD). The outcome is then the one the JSON tree gives: the same
// records (each read as `entryFromJson`, `projectFromJson` and `logFromJson` read one: unknown
// members ignored, the last of repeated keys wins), the same count of skipped elements and the
// same verdict on texts that are not JSON or not an object; except that what nests deeper than
// kMaxJsonDepth is left out, unread and unchecked, where the tree would hold it. Neither the
// parser nor the reading recurses, and what they keep per level stops at that depth. Any thread
// may call it.
MirrorStreamResult readMirrorStream(const std::filesystem::path& file);

} // namespace quillary::state
