#include "state/Text.h"

#include "state/Dates.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gumbo.h>
#include <limits>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace quillary::state {

namespace {

// ---- Plain text of HTML -------------------------------------------------------------------

// Whether the HTML parser would hand back `text` byte for byte as one text node. Besides markup
// ('<') and character references ('&'), the parser rewrites some characters: CR and CR LF become
// LF, NUL is dropped, and invalid UTF-8, control characters other than tab, LF and FF, and
// noncharacters become U+FFFD. Text with none of these can skip the parser and still give the
// same result as text that goes through it, so an entry's search text never depends on whether
// its content happens to contain a tag.
bool passesThroughParser(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == '<' || c == '&' || c == 0x7F ||
                (c < 0x20 && c != '\t' && c != '\n' && c != '\f')) {
                return false;
            }
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        int length = 0;
        std::uint32_t smallest = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            code = c & 0x1F;
            length = 2;
            smallest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            code = c & 0x0F;
            length = 3;
            smallest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            code = c & 0x07;
            length = 4;
            smallest = 0x10000;
        } else {
            return false;
        }
        if (end - p < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        const bool overlong = code < smallest;
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        const bool beyondUnicode = code > 0x10FFFF;
        const bool c1Control = code <= 0x9F;
        const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
        if (overlong || surrogate || beyondUnicode || c1Control || nonCharacter) {
            return false;
        }
        p += length;
    }
    return true;
}

// Script and style bodies are program text, not words a person wrote.
bool skipsChildren(const GumboNode* node) {
    const GumboTag tag = node->v.element.tag;
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE;
}

const GumboVector* childrenOf(const GumboNode* node) {
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return skipsChildren(node) ? nullptr : &node->v.element.children;
    default:
        return nullptr;
    }
}

// Appends the text nodes under `root` in document order. The walk keeps its own stack rather
// than recursing, because a fragment may nest elements arbitrarily deep.
void appendText(const GumboNode* root, std::string& out) {
    struct Level {
        const GumboVector* children;
        unsigned int next;
    };
    std::vector<Level> stack;
    stack.reserve(32);
    if (const GumboVector* children = childrenOf(root)) {
        stack.push_back({children, 0});
    }
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.children->length) {
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(level.children->data[level.next++]);
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            out.append(node->v.text.text);
            break;
        default:
            if (const GumboVector* children = childrenOf(node); children && children->length > 0) {
                stack.push_back({children, 0}); // invalidates `level`, which is not used again
            }
            break;
        }
    }
}

struct GumboOutputDeleter {
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

// ---- Collation ----------------------------------------------------------------------------

const icu::Collator* sharedRussianCollator() {
    static const std::unique_ptr<const icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale("ru"), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return collator.get();
}

// Each thread works with its own copy of the collator, so no ICU object is ever shared between
// threads however ICU handles its internal caches.
const icu::Collator* threadRussianCollator() {
    thread_local const std::unique_ptr<const icu::Collator> collator = [] {
        const icu::Collator* shared = sharedRussianCollator();
        return std::unique_ptr<const icu::Collator>(shared ? shared->clone() : nullptr);
    }();
    return collator.get();
}

// ---- Sorting ------------------------------------------------------------------------------

// Whether `text` is a timestamp in the form this program writes, with every field in range.
// Such texts order chronologically as plain text, so they need no conversion to compare.
bool isCanonicalTimestamp(std::string_view text) {
    if (text.size() != 24) {
        return false;
    }
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    // The shape is right; the field ranges (month 13, 30 February, hour 24) are checked by
    // the full reader.
    return parseTimestamp(text).has_value();
}

template <typename Key, typename Less>
EntryList sortedByKey(const EntryList& entries, std::vector<Key> keys, Less less) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
    EntryList sorted;
    sorted.reserve(entries.size());
    for (std::size_t index : order) {
        sorted.push_back(entries[index]);
    }
    return sorted;
}

EntryList sortedByTime(const EntryList& entries, bool newestFirst) {
    const bool allCanonical = std::all_of(entries.begin(), entries.end(), [](const EntryPtr& e) {
        return isCanonicalTimestamp(e->createdAt);
    });
    if (allCanonical) {
        std::vector<std::string_view> keys;
        keys.reserve(entries.size());
        for (const EntryPtr& entry : entries) {
            keys.emplace_back(entry->createdAt);
        }
        if (newestFirst) {
            return sortedByKey(entries, std::move(keys), [](auto a, auto b) { return b < a; });
        }
        return sortedByKey(entries, std::move(keys), [](auto a, auto b) { return a < b; });
    }
    // A createdAt that cannot be read counts as the smallest possible time: such an entry comes
    // last among the newest and first among the oldest, and never breaks the order of the rest.
    std::vector<std::int64_t> keys;
    keys.reserve(entries.size());
    for (const EntryPtr& entry : entries) {
        keys.push_back(
            parseTimestamp(entry->createdAt).value_or(std::numeric_limits<std::int64_t>::min()));
    }
    if (newestFirst) {
        return sortedByKey(entries, std::move(keys), [](auto a, auto b) { return b < a; });
    }
    return sortedByKey(entries, std::move(keys), [](auto a, auto b) { return a < b; });
}

// Sorts by one of the collation keys. "Descending" exchanges the operands of the comparison
// rather than reversing the result, so entries with equal keys keep their input order.
template <typename Select>
EntryList sortedByCollationKey(const EntryList& entries, bool descending, Select select) {
    std::vector<const std::string*> keys;
    keys.reserve(entries.size());
    for (const EntryPtr& entry : entries) {
        keys.push_back(&select(entry->sortKeys()));
    }
    if (descending) {
        return sortedByKey(entries, std::move(keys), [](auto a, auto b) { return *b < *a; });
    }
    return sortedByKey(entries, std::move(keys), [](auto a, auto b) { return *a < *b; });
}

} // namespace

std::string stripHtml(std::string_view html) {
    if (passesThroughParser(html)) {
        return std::string(html);
    }
    // Parsed as the content of a <body>: a fragment, with no document around it. Gumbo only
    // builds a tree; it loads and runs nothing.
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0; // the errors are of no use here, and recording them costs time
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&options, html.data(), html.size()), GumboOutputDeleter{&options});
    std::string text;
    if (!output) {
        return text;
    }
    // The text is never longer than the markup, except where a character reference is longer
    // than its spelling (rare), so one reservation is enough.
    text.reserve(html.size());
    appendText(output->document, text);
    return text;
}

std::string toLowerText(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string lower(text);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lower;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    lower.reserve(text.size());
    unicode.toUTF8String(lower);
    return lower;
}

std::string russianSortKey(std::string_view text) {
    const icu::Collator* collator = threadRussianCollator();
    if (collator == nullptr) {
        // Without ICU data the code-point order of UTF-8 is the best order left.
        return std::string(text);
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Most keys fit in this first guess; a longer one is written again into the room it asked
    // for. The length reported counts the terminating NUL, which the returned key leaves out.
    std::string key(static_cast<std::size_t>(unicode.length()) * 2 + 16, '\0');
    const auto write = [&] {
        return collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()),
                                    static_cast<int32_t>(key.size()));
    };
    int32_t needed = write();
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = write();
    }
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
    return key;
}

EntryList sortEntries(const EntryList& entries, std::string_view mode) {
    if (mode == "newest") {
        return sortedByTime(entries, true);
    }
    if (mode == "oldest") {
        return sortedByTime(entries, false);
    }
    if (mode == "az" || mode == "za") {
        return sortedByCollationKey(
            entries, mode == "za",
            [](const EntrySortKeys& keys) -> const std::string& { return keys.title; });
    }
    if (mode == "tags") {
        return sortedByCollationKey(
            entries, false,
            [](const EntrySortKeys& keys) -> const std::string& { return keys.firstTag; });
    }
    return entries;
}

} // namespace quillary::state
