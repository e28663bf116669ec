#pragma once

#include <string_view>

namespace quillary::state {

// How deep arrays and objects may nest in a JSON text we are about to parse. Our own files
// nest five levels at most (a column inside a project inside the export); the bound keeps a
// hostile file from making the parser, the document and everything that walks it recurse
// without end.
inline constexpr int kMaxJsonDepth = 512;

// Whether no array or object in `text` opens deeper than `limit` levels. One pass over the
// bytes, building nothing: brackets inside strings (escaped quotes understood) do not count.
// Says nothing about whether the text is valid JSON; the parser decides that afterwards. Where
// the text is broken the count stays on the cautious side (a stray closing bracket never
// lowers the depth below zero), so a text this accepts never nests deeper for the parser.
bool jsonDepthWithin(std::string_view text, int limit = kMaxJsonDepth);

// The same count over a text that comes in pieces (a file read a buffer at a time).
class JsonDepthScan final {
public:
    explicit JsonDepthScan(int limit = kMaxJsonDepth)
        : m_limit(limit) {}

    // Takes the next piece; false from the moment something opened deeper than the limit.
    bool feed(std::string_view piece);

private:
    int m_limit;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false; // the piece before ended on a backslash inside a string
    bool m_tooDeep = false;
};

} // namespace quillary::state
