/*
 * Stores each text packed when packing succeeds and as UTF-8 otherwise, then looks a query up in
 * whichever form the text has. SearchQuery folds its own input; SearchText expects it already
 * folded.
 */
#include "state/SearchText.h"

#include "state/PackedText.h"
#include "state/Text.h"

#include <cstring>

namespace quillary::state {

namespace {

bool holds(std::string_view text, std::string_view part) {
#if defined(__GLIBC__)
    return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
#else
    return text.find(part) != std::string_view::npos;
#endif
}

} // namespace

SearchText::SearchText(std::string_view folded) {
    if (auto compact = packing::packed(folded)) {
        m_bytes.assign(compact->data(), compact->size()); // at its exact size
    } else {
        m_bytes.assign(folded.data(), folded.size());
        m_compact = false;
    }
}

SearchQuery::SearchQuery(std::string_view text)
    : m_utf8(text.empty() ? std::string() : foldForSearch(text))
    , m_compact(packing::packed(m_utf8)) {
}

bool SearchQuery::foundIn(SearchTextView text) const {
    if (!text.compact()) {
        return holds(text.bytes(), m_utf8);
    }
    // Packed bytes are compared only with packed bytes, so a query that could not be packed is a
    // miss here.
    return m_compact && holds(text.bytes(), *m_compact);
}

} // namespace quillary::state
