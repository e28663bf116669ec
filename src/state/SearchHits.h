#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::state {

// A stretch of a text, in bytes of its UTF-8.
struct TextSpan {
    std::size_t from = 0;
    std::size_t length = 0;
    bool operator==(const TextSpan&) const = default;
};

// Where a search query occurs in texts as they are shown: what the user typed is found in any
// case and with ё and е alike, exactly as the search that chose the entry finds it (the same
// fold, foldForSearch), and each hit is given back as a stretch of the shown text to be marked.
class SearchHits final {
public:
    explicit SearchHits(std::string_view query);

    bool empty() const { return m_query.empty(); }
    // The stretches of `text` (UTF-8) the query occurs at, in order, each after the one before,
    // at most `limit` of them. Each covers whole characters of `text`.
    std::vector<TextSpan> in(std::string_view text,
                             std::size_t limit = std::numeric_limits<std::size_t>::max()) const;

private:
    std::string m_query; // folded
};

} // namespace quillary::state
