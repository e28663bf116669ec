#include "state/SearchText.h"

#include "state/Text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quillary::state {

namespace {

// The characters that take one byte of their own, 0x80 upwards, in this order.
constexpr std::array<char32_t, 64> kOneByte = {
    // а … я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // ѐ ё ђ ѓ є ѕ і ї ј љ њ ћ ќ ѝ ў џ, ґ
    0x0450, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x0459, 0x045A, 0x045B,
    0x045C, 0x045D, 0x045E, 0x045F, 0x0491,
    // no-break space « » ° – — ‘ ’ “ ” „ • … № →
    0x00A0, 0x00AB, 0x00BB, 0x00B0, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E, 0x2022,
    0x2026, 0x2116, 0x2192};

// The byte of a character of the table, or 0.
unsigned char oneByteOf(char32_t code) {
    if (code >= 0x0430 && code <= 0x045F) {
        return static_cast<unsigned char>(0x80 + (code - 0x0430));
    }
    for (std::size_t i = 48; i < kOneByte.size(); ++i) {
        if (kOneByte[i] == code) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return 0;
}

// The compact form of `text`, or nothing when a character of it has none (or it is not UTF-8).
std::optional<std::string> compactForm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const int length = detail::decodeUtf8(p, end, code);
        if (length == 0) {
            return std::nullopt; // not UTF-8: the text keeps its bytes as they are
        }
        const unsigned char byte = oneByteOf(code);
        if (byte == 0) {
            return std::nullopt;
        }
        out += static_cast<char>(byte);
        p += length;
    }
    return out;
}

bool holds(std::string_view text, std::string_view part) {
#if defined(__GLIBC__)
    return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
#else
    return text.find(part) != std::string_view::npos;
#endif
}

} // namespace

SearchText::SearchText(std::string_view lower) {
    if (auto compact = compactForm(lower)) {
        m_bytes.assign(compact->data(), compact->size()); // at its exact size
    } else {
        m_bytes.assign(lower.data(), lower.size());
        m_compact = false;
    }
}

SearchQuery::SearchQuery(std::string_view text)
    : m_utf8(text.empty() ? std::string() : toLowerText(text))
    , m_compact(compactForm(m_utf8)) {
}

bool SearchQuery::foundIn(const SearchText& text) const {
    if (!text.compact()) {
        return holds(text.bytes(), m_utf8);
    }
    return m_compact && holds(text.bytes(), *m_compact);
}

} // namespace quillary::state
