#include "state/JsonDepth.h"

#include <cstring>

namespace quillary::state {

bool jsonDepthWithin(std::string_view text, int limit) {
    return JsonDepthScan(limit).feed(text);
}

bool JsonDepthScan::feed(std::string_view piece) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end && !m_tooDeep) {
        if (m_inString) {
            if (m_escaped) {
                m_escaped = false;
                ++p;
                continue;
            }
            // memchr finds the next quote, then the backslashes before it, at full speed; each
            // byte is looked at once for each, however many escapes a string holds.
            const auto* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
            const char* const stop = quote ? quote : end;
            while (const auto* slash = static_cast<const char*>(std::memchr(p, '\\', stop - p))) {
                p = slash + 2; // past the escaped character
                if (p > stop) {
                    break;
                }
            }
            if (p > end) {
                m_escaped = true; // the piece ended on a backslash: the next one starts escaped
                p = end;
            } else if (p > stop) {
                continue; // that quote was escaped: the string goes on
            } else if (!quote) {
                p = end; // the string goes on in the next piece
            } else {
                m_inString = false;
                p = quote + 1;
            }
            continue;
        }
        switch (*p++) {
        case '"':
            m_inString = true;
            break;
        case '[':
        case '{':
            m_tooDeep = ++m_depth > m_limit;
            break;
        case ']':
        case '}':
            if (m_depth > 0) {
                --m_depth;
            }
            break;
        default:
            break;
        }
    }
    return !m_tooDeep;
}

} // namespace quillary::state
