#pragma once

#include <cstddef>
#include <string_view>

namespace quillary::state {

// How many characters of a title are laid out, painted, searched and sorted by. A title may be
// of any size (an imported file can hold one of many megabytes), yet no view shows more than a
// few lines of it, so the work a title costs stops here rather than growing with what was typed
// or imported. The record keeps the whole title, and so do the database, the copy of the state
// and exports.
inline constexpr std::size_t kDisplayChars = 4096;

// The longest start of `text` holding at most `maxChars` characters (code points). It never
// ends inside a UTF-8 sequence; a byte that belongs to no well-formed sequence counts as one
// character, so the start is never longer than 4 * `maxChars` bytes.
std::string_view leadingChars(std::string_view text, std::size_t maxChars = kDisplayChars);

} // namespace quillary::state
