#include "state/PackedText.h"

#include "state/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLARY_PACK_SSSE3 1
#include <immintrin.h>
#endif

namespace quillary::state {

namespace packing {

namespace {

constexpr char32_t kCyrillicFirst = 0x0400;
constexpr char32_t kCyrillicLast = 0x045F;
constexpr unsigned char kCyrillicByte = 0x80;
constexpr unsigned char kExtraByte = 0xE0;

// The page's characters from 0xE0 upwards.
constexpr std::array<char32_t, 32> kExtras = {
    0x00A0,                                 // no-break space
    0x00AB, 0x00BB,                         // « »
    0x2014, 0x2013,                         // — –
    0x2026, 0x2116,                         // … №
    0x201E, 0x201C, 0x201D, 0x2018, 0x2019, // „ “ ” ‘ ’
    0x2022, 0x00B7,                         // • ·
    0x2192, 0x2190, 0x2191, 0x2193,         // → ← ↑ ↓
    0x00B0, 0x00D7, 0x00B1, 0x2212,         // ° × ± −
    0x2264, 0x2265, 0x2260,                 // ≤ ≥ ≠
    0x20BD, 0x20AC,                         // ₽ €
    0x00A7, 0x00A9,                         // § ©
    0x2713,                                 // ✓
    0x0490, 0x0491,                         // Ґ ґ
};

struct Utf8Of {
    std::array<char, 4> bytes{};
    unsigned char length = 0;
};

constexpr Utf8Of encode(char32_t code) {
    Utf8Of out;
    if (code < 0x80) {
        out.bytes[0] = static_cast<char>(code);
        out.length = 1;
    } else if (code < 0x800) {
        out.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        out.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        out.length = 2;
    } else {
        out.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        out.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        out.length = 3;
    }
    return out;
}

constexpr std::array<Utf8Of, 256> kUtf8 = [] {
    std::array<Utf8Of, 256> table{};
    for (char32_t c = 0; c < 0x80; ++c) {
        table[c] = encode(c);
    }
    for (char32_t c = kCyrillicFirst; c <= kCyrillicLast; ++c) {
        table[kCyrillicByte + (c - kCyrillicFirst)] = encode(c);
    }
    for (std::size_t i = 0; i < kExtras.size(); ++i) {
        table[kExtraByte + i] = encode(kExtras[i]);
    }
    return table;
}();

// Packing goes through one buffer per thread, so that the text kept is allocated once at its
// exact size.
// The buffer comes from malloc, never from an arena the calling thread may be filling.
char* scratchFor(std::size_t size) {
    struct Scratch {
        char* bytes = nullptr;
        std::size_t size = 0;
        ~Scratch() { std::free(bytes); }
    };
    thread_local Scratch t_scratch;
    if (t_scratch.size < size) {
        const std::size_t grown = std::max(size, 2 * t_scratch.size);
        char* bytes = static_cast<char*>(std::malloc(grown));
        if (bytes == nullptr) {
            throw std::bad_alloc();
        }
        std::free(t_scratch.bytes);
        t_scratch.bytes = bytes;
        t_scratch.size = grown;
    }
    return t_scratch.bytes;
}

// The byte of a character, or 0 when the page has none.
unsigned char byteOf(std::uint32_t code) {
    if (code < 0x80) {
        return static_cast<unsigned char>(code);
    }
    if (code >= kCyrillicFirst && code <= kCyrillicLast) {
        return static_cast<unsigned char>(kCyrillicByte + (code - kCyrillicFirst));
    }
    for (std::size_t i = 0; i < kExtras.size(); ++i) {
        if (kExtras[i] == code) {
            return static_cast<unsigned char>(kExtraByte + i);
        }
    }
    return 0;
}

// Packs characters from `p` while they lie before `stop` (the last may run past it, never past
// `end`); false when one cannot be packed.
bool packScalar(const unsigned char*& p, const unsigned char* stop, const unsigned char* end,
                unsigned char*& o) {
    while (p < stop) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *o++ = c;
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const int length = detail::decodeUtf8(p, end, code);
        const unsigned char byte = length == 0 ? 0 : byteOf(code);
        if (byte == 0 || code < 0x80) {
            return false;
        }
        *o++ = byte;
        p += length;
    }
    return true;
}

#ifdef QUILLARY_PACK_SSSE3

// For each set of bytes of eight to drop, the shuffle that gathers the others to the front.
struct Gather {
    std::array<std::array<std::uint8_t, 16>, 256> order{};
    std::array<std::uint8_t, 256> kept{};
};
constexpr Gather kGather = [] {
    Gather gather{};
    for (unsigned drop = 0; drop < 256; ++drop) {
        std::size_t k = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((drop & (1u << i)) == 0) {
                gather.order[drop][k++] = static_cast<std::uint8_t>(i);
            }
        }
        gather.kept[drop] = static_cast<std::uint8_t>(k);
        while (k < 16) {
            gather.order[drop][k++] = 0x80; // zero
        }
    }
    return gather;
}();

// Sixteen bytes at a time: ASCII is copied, two-byte letters U+0400–U+045F become one byte, and
// anything else goes through the scalar path a window at a time. `o` has 16 bytes to spare.
__attribute__((target("ssse3"))) bool packWide(const unsigned char*& from, const unsigned char* end,
                                               unsigned char*& to) {
    // Locals, not the references: stores through `o` could otherwise alias them.
    const unsigned char* p = from;
    unsigned char* o = to;
    const __m128i leadBits = _mm_set1_epi8(static_cast<char>(0xFE));
    const __m128i leadValue = _mm_set1_epi8(static_cast<char>(0xD0));
    const __m128i topBits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i low6 = _mm_set1_epi8(0x3F);
    const __m128i one = _mm_set1_epi8(1);
    const __m128i bit6 = _mm_set1_epi8(0x40);
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i secondLead = _mm_set1_epi8(static_cast<char>(0xD1));
    while (end - p >= 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(in));
        const __m128i isLead = _mm_cmpeq_epi8(_mm_and_si128(in, leadBits), leadValue);
        const __m128i isCont = _mm_cmpeq_epi8(_mm_and_si128(in, topBits), continuation);
        unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(isLead));
        const unsigned conts = static_cast<unsigned>(_mm_movemask_epi8(isCont));
        // A letter begun in the last byte is left for the next window, where it is whole.
        // Without branches: prose mixes words of either kind at random.
        const unsigned last = leads >> 15;
        const unsigned take = 16 - last;
        leads &= 0x7FFFu;
        high &= 0xFFFFu ^ (last << 15);
        const __m128i previous = _mm_slli_si128(in, 1);
        // U+0460 and up share their bytes with the extras: left to the scalar path, which
        // refuses them.
        const __m128i pastPage =
            _mm_and_si128(_mm_cmpeq_epi8(previous, secondLead),
                          _mm_and_si128(isCont, _mm_cmpeq_epi8(_mm_and_si128(in, bit5), bit5)));
        if ((high & ~(leads | conts)) != 0 || conts != (leads << 1) ||
            _mm_movemask_epi8(pastPage) != 0) {
            const unsigned char* const stop = p + 16;
            if (!packScalar(p, stop, end, o)) {
                from = p;
                to = o;
                return false;
            }
            continue;
        }
        const __m128i fromLead =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(previous, one), one), bit6);
        const __m128i letter =
            _mm_or_si128(_mm_or_si128(continuation, fromLead), _mm_and_si128(in, low6));
        const __m128i value =
            _mm_or_si128(_mm_and_si128(isCont, letter), _mm_andnot_si128(isCont, in));
        const unsigned dropLow = leads & 0xFFu;
        const unsigned dropHigh = ((leads >> 8) & 0xFFu) | (last << 7);
        const __m128i lowOrder =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGather.order[dropLow].data()));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(value, lowOrder));
        o += kGather.kept[dropLow];
        const __m128i highOrder =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGather.order[dropHigh].data()));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                         _mm_shuffle_epi8(_mm_srli_si128(value, 8), highOrder));
        o += kGather.kept[dropHigh];
        p += take;
    }
    from = p;
    to = o;
    return true;
}

bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

#endif

} // namespace

// Packs `text` into `o`, which has room for its size and 16 bytes more; the end of what was
// written, or null.
char* packInto(std::string_view text, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    auto* o = reinterpret_cast<unsigned char*>(out);
    bool ok = true;
#ifdef QUILLARY_PACK_SSSE3
    if (haveSsse3()) {
        ok = packWide(p, end, o);
    }
#endif
    ok = ok && packScalar(p, end, end, o);
    return ok ? reinterpret_cast<char*>(o) : nullptr;
}

std::optional<std::string> packed(std::string_view text) {
    char* const scratch = scratchFor(text.size() + 16);
    const char* const written = packInto(text, scratch);
    if (written == nullptr) {
        return std::nullopt;
    }
    return std::string(scratch, static_cast<std::size_t>(written - scratch));
}

char* unpackInto(std::string_view packed, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
    const auto* const end = p + packed.size();
    char* o = out;
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) != 0) {
                break;
            }
            std::memcpy(o, p, 8);
            p += 8;
            o += 8;
        }
        if (p == end) {
            break;
        }
        const Utf8Of& character = kUtf8[*p++];
        std::memcpy(o, character.bytes.data(), 4);
        o += character.length;
    }
    return o;
}

std::string_view unpackedInScratch(std::string_view packed) {
    char* const scratch = scratchFor(3 * packed.size() + 4);
    return {scratch, static_cast<std::size_t>(unpackInto(packed, scratch) - scratch)};
}

void unpack(std::string_view packed, std::string& out) {
    out += unpackedInScratch(packed);
}

std::string unpacked(std::string_view packed) {
    std::string out;
    unpack(packed, out);
    return out;
}

std::string_view utf8Of(unsigned char byte) {
    const Utf8Of& character = kUtf8[byte];
    return {character.bytes.data(), character.length};
}

} // namespace packing

PackedText::PackedText(std::string_view text) {
    char* const scratch = packing::scratchFor(text.size() + 16);
    const char* const written = packing::packInto(text, scratch);
    if (written != nullptr && static_cast<std::size_t>(written - scratch) < text.size()) {
        m_bytes.assign(scratch, static_cast<std::size_t>(written - scratch));
        m_packed = true;
    } else {
        // Nothing to gain (all ASCII) or nothing possible: kept as given.
        m_bytes.assign(text.data(), text.size());
    }
}

std::string PackedText::str() const {
    if (!m_packed) {
        return m_bytes;
    }
    return packing::unpacked(m_bytes);
}

void PackedText::appendTo(std::string& out) const {
    if (!m_packed) {
        out += m_bytes;
    } else {
        packing::unpack(m_bytes, out);
    }
}

bool PackedText::operator==(std::string_view text) const {
    if (!m_packed) {
        return m_bytes == text;
    }
    return text.size() > m_bytes.size() && str() == text;
}

std::ostream& operator<<(std::ostream& out, const PackedText& text) {
    return out << text.str();
}

} // namespace quillary::state
