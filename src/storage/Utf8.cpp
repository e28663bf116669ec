#include "storage/Utf8.h"

#include <cstdint>
#include <cstring>
#include <simdjson.h>

namespace quillary::storage {

namespace {

// How many continuation bytes follow a lead byte; -1 for a byte no sequence starts with.
int continuationsAfter(unsigned char lead) {
    if (lead < 0x80) {
        return 0;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return -1;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    // Short texts (ids, times, most titles) are mostly ASCII, checked here eight bytes at a
    // time; the rest goes to the vectorised check.
    if (text.size() <= 64) {
        std::size_t i = 0;
        std::uint64_t high = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t block;
            std::memcpy(&block, text.data() + i, 8);
            high |= block;
        }
        for (; i < text.size(); ++i) {
            high |= static_cast<unsigned char>(text[i]);
        }
        if ((high & 0x8080808080808080ULL) == 0) {
            return true;
        }
    }
    return simdjson::validate_utf8(text.data(), text.size());
}

std::string decodeUtf8Lossily(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int needed = continuationsAfter(lead);
        if (needed == 0) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        if (needed < 0) {
            text += kReplacement;
            ++i;
            continue;
        }
        // The range the first continuation byte must lie in.
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead == 0xE0) {
            lower = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            upper = 0x9F; // no surrogates
        } else if (lead == 0xF0) {
            lower = 0x90;
        } else if (lead == 0xF4) {
            upper = 0x8F; // nothing past U+10FFFF
        }
        std::size_t at = i + 1;
        int seen = 0;
        while (seen < needed && at < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[at]);
            if (next < lower || next > upper) {
                break; // this byte starts afresh
            }
            lower = 0x80;
            upper = 0xBF;
            ++seen;
            ++at;
        }
        if (seen == needed) {
            text.append(bytes.substr(i, at - i));
        } else {
            text += kReplacement; // one for the part read so far
        }
        i = at;
    }
    return text;
}

std::size_t decodableUtf8Length(std::string_view bytes) {
    // A lead byte is never a continuation byte, so no sequence begun earlier runs into it: the
    // bytes before the last lead decode the same whatever follows.
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (byte >= 0x80 && byte <= 0xBF) {
            continue;
        }
        const int needed = continuationsAfter(byte);
        return needed > 0 && static_cast<std::size_t>(needed) >= back ? size - back : size;
    }
    return size;
}

} // namespace quillary::storage
