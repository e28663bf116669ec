#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillary::state {

// Text kept for search, folded (foldForSearch: lower-cased, ё as е), in the smallest form that
// still finds exactly what its UTF-8 would: packed (one byte per character of the packed page:
// ASCII, Cyrillic and the punctuation Russian text uses most) when it can be, else its UTF-8. A
// journal's search text is held in memory for every entry, so this halves the share of Cyrillic in
// it.
class SearchTextView final {
public:
    SearchTextView() = default;
    SearchTextView(std::string_view bytes, bool compact)
        : m_bytes(bytes)
        , m_compact(compact) {}

    bool compact() const { return m_compact; }
    std::string_view bytes() const { return m_bytes; }

private:
    std::string_view m_bytes;
    bool m_compact = true;
};

// The same, holding its bytes.
class SearchText final {
public:
    SearchText() = default;
    // From text already folded for search (foldForSearch).
    explicit SearchText(std::string_view folded);

    bool compact() const { return m_compact; }
    std::string_view bytes() const { return m_bytes; }
    operator SearchTextView() const { return {m_bytes, m_compact}; }

private:
    std::string m_bytes;
    bool m_compact = true;
};

// What the user typed, folded for search, in both forms: looked for in either kind of search
// text.
class SearchQuery final {
public:
    explicit SearchQuery(std::string_view text);

    bool empty() const { return m_utf8.empty(); }
    bool foundIn(SearchTextView text) const;

private:
    std::string m_utf8;
    // None when the query holds a character compact texts never hold: they cannot contain it.
    std::optional<std::string> m_compact;
};

} // namespace quillary::state
