#pragma once

#include "state/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillary::state {

// The character data of an HTML fragment's text nodes, in document order, references decoded,
// nothing inserted between blocks. Parsed inertly: nothing is loaded or run.
std::string stripHtml(std::string_view html);

// Full Unicode lower-casing in the root locale (no language's own rules), for case-insensitive
// search.
std::string toLowerText(std::string_view text);

// The form search compares texts in: toLowerText's lower case with ё and Ё read as е, so that a
// word finds its spellings with either letter. The fold keeps every character's length in UTF-8
// and in the packed page, so a text's folded form lines up with its lower case.
std::string foldForSearch(std::string_view text);

// A binary key under the Russian collation (ICU, "ru", default strength): comparing two keys
// byte by byte orders their texts as the collation does.
std::string russianSortKey(std::string_view text);

// A sorted copy of `entries`, stable, by mode: "newest", "oldest", "az", "za", "tags"; any other
// mode keeps the input order. Entries whose createdAt cannot be read as a time sort as the
// oldest possible time.
EntryList sortEntries(const EntryList& entries, std::string_view mode);
// The same, taking the list: its records are moved into the new order rather than copied.
EntryList sortEntries(EntryList&& entries, std::string_view mode);

// The two ways each of stripHtml and toLowerText works. The functions above take the quick way
// when it is sure to give the same bytes and the general one otherwise; tests hold the two
// against each other.
namespace detail {

// Decodes the UTF-8 sequence that starts at `p` with a byte of 0x80 or more. Returns its length,
// or 0 when it is not a well-formed sequence (overlong forms and surrogates included).
int decodeUtf8(const unsigned char* p, const unsigned char* end, std::uint32_t& code);

// Our own reading of the markup the editor writes (and of plain tags like it), or nothing when
// the fragment holds anything the HTML parser might treat differently.
std::optional<std::string> stripHtmlQuickly(std::string_view html);
// The HTML parser's reading of any fragment.
std::string stripHtmlWithParser(std::string_view html);

// Lower-casing code point by code point, or nothing when the text holds what only the full
// algorithm handles (İ, Σ, invalid UTF-8).
std::optional<std::string> toLowerByTable(std::string_view text);
// ICU's full lower-casing.
std::string toLowerWithIcu(std::string_view text);

// Folds `text` in place as foldForSearch does, provided every character keeps its length in
// UTF-8 by it (true: byte offsets of the folded text are those of `text`); false otherwise, the
// text then folded only in part.
bool foldInPlace(std::string& text);

} // namespace detail

} // namespace quillary::state
