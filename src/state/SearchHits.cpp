#include "state/SearchHits.h"

#include "state/Text.h"

#include <algorithm>
#include <cstdint>

namespace quillary::state {

SearchHits::SearchHits(std::string_view query)
    : m_query(query.empty() ? std::string() : foldForSearch(query)) {
}

std::vector<TextSpan> SearchHits::in(std::string_view text, std::size_t limit) const {
    std::vector<TextSpan> hits;
    if (empty() || limit == 0) {
        return hits;
    }
    const std::string_view query = m_query;
    std::string folded(text);
    if (detail::foldInPlace(folded)) {
        // The usual case (Latin and Cyrillic text): the folded text lines up byte for byte.
        for (std::size_t at = 0; hits.size() < limit;) {
            const std::size_t found = folded.find(query, at);
            if (found == std::string::npos) {
                break;
            }
            hits.push_back({found, query.size()});
            at = found + query.size();
        }
        return hits;
    }
    // Some character changes its length when folded (the Kelvin sign, İ): each is folded on its
    // own, remembering which character of `text` every folded byte came from.
    folded.clear();
    std::vector<std::size_t> starts; // of the character each folded byte came from
    std::vector<std::size_t> ends;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    for (const unsigned char* p = begin; p < end;) {
        std::uint32_t code = 0;
        const int length = *p < 0x80 ? 1 : std::max(1, detail::decodeUtf8(p, end, code));
        const std::size_t from = static_cast<std::size_t>(p - begin);
        const std::string piece =
            foldForSearch(text.substr(from, static_cast<std::size_t>(length)));
        folded += piece;
        starts.insert(starts.end(), piece.size(), from);
        ends.insert(ends.end(), piece.size(), from + static_cast<std::size_t>(length));
        p += length;
    }
    for (std::size_t at = 0; hits.size() < limit;) {
        const std::size_t found = folded.find(query, at);
        if (found == std::string::npos) {
            break;
        }
        const std::size_t from = starts[found];
        const std::size_t to = ends[found + query.size() - 1];
        if (hits.empty() || from >= hits.back().from + hits.back().length) {
            hits.push_back({from, to - from});
        }
        at = found + query.size();
    }
    return hits;
}

} // namespace quillary::state
