#include "state/JsonDepth.h"

#include <cstring>

namespace quillary::state {

namespace {

// Past the closing quote of the string whose opening quote ends just before `p`, or `end`
// when the string never closes. memchr finds each quote at full speed; a quote preceded by an
// odd run of backslashes is escaped (each pair is one escaped backslash).
const char* skipString(const char* p, const char* end) {
    const char* const start = p;
    while (p < end) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
        if (!quote) {
            return end;
        }
        const char* back = quote;
        while (back > start && back[-1] == '\\') {
            --back;
        }
        p = quote + 1;
        if ((quote - back) % 2 == 0) {
            return p;
        }
    }
    return end;
}

} // namespace

bool jsonDepthWithin(std::string_view text, int limit) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int depth = 0;
    while (p < end) {
        switch (*p++) {
        case '"':
            p = skipString(p, end);
            break;
        case '[':
        case '{':
            if (++depth > limit) {
                return false;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace quillary::state
