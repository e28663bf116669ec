#pragma once

#include "state/Records.h"

#include <string>
#include <string_view>

namespace quillary::state {

// The character data of an HTML fragment's text nodes, in document order, references decoded,
// nothing inserted between blocks. Parsed inertly: nothing is loaded or run.
std::string stripHtml(std::string_view html);

// Full Unicode lower-casing (ICU), for case-insensitive search.
std::string toLowerText(std::string_view text);

// A binary key under the Russian collation (ICU, "ru", default strength): comparing two keys
// byte by byte orders their texts as the collation does.
std::string russianSortKey(std::string_view text);

// A sorted copy of `entries`, stable, by mode: "newest", "oldest", "az", "za", "tags"; any other
// mode keeps the input order. Entries whose createdAt cannot be read as a time sort as the
// oldest possible time.
EntryList sortEntries(const EntryList& entries, std::string_view mode);

} // namespace quillary::state
