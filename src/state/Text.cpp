#include "state/Text.h"

#include "state/Dates.h"
#include "state/Prefetch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gumbo.h>
#include <limits>
#include <memory>
#include <thread>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <utility>
#include <vector>

namespace quillary::state {

// ---- Characters ---------------------------------------------------------------------------

int detail::decodeUtf8(const unsigned char* p, const unsigned char* end, std::uint32_t& code) {
    const unsigned char c = *p;
    if (c >= 0xC2 && c <= 0xDF) {
        // Two bytes (Cyrillic among them), the common case, cannot be overlong or a surrogate.
        if (end - p < 2 || (p[1] & 0xC0) != 0x80) {
            return 0;
        }
        code = (std::uint32_t{c & 0x1Fu} << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    int length = 0;
    std::uint32_t smallest = 0;
    if (c >= 0xE0 && c <= 0xEF) {
        code = c & 0x0F;
        length = 3;
        smallest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        code = c & 0x07;
        length = 4;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (p[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < smallest || surrogate || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

namespace {

using detail::decodeUtf8;

int utf8Length(std::uint32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes `code` as UTF-8 at `out`, which has room for utf8Length(code) bytes.
void encodeUtf8(std::uint32_t code, unsigned char* out) {
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
    } else if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
        out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
}

void appendUtf8(std::string& out, std::uint32_t code) {
    unsigned char bytes[4];
    encodeUtf8(code, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(utf8Length(code)));
}

bool isNonCharacter(std::uint32_t code) {
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

// Texts are made in a thread's own buffer first, so that the result can be allocated at its
// exact size: every entry keeps its derived texts for the whole run.
std::string& scratchText() {
    thread_local std::string scratch;
    return scratch;
}

// One odd entry must not keep a large buffer alive for the rest of the run.
void releaseIfLarge(std::string& scratch) {
    if (scratch.capacity() > (std::size_t{1} << 20)) {
        std::string().swap(scratch);
    }
}

// ---- Plain text of HTML: characters the parser keeps --------------------------------------

enum ByteClass : unsigned char { kKept, kMarkup, kRewritten, kMultiByte };

// Besides markup ('<') and character references ('&'), the HTML parser rewrites some characters:
// CR and CR LF become LF, NUL is dropped, and control characters other than tab, LF and FF become
// U+FFFD, as do invalid UTF-8, C1 controls and noncharacters (below).
constexpr std::array<unsigned char, 256> kByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 0x20; ++c) {
        classes[c] = kRewritten;
    }
    classes['\t'] = classes['\n'] = classes['\f'] = kKept;
    classes[0x7F] = kRewritten;
    classes['<'] = classes['&'] = kMarkup;
    for (int c = 0x80; c < 0x100; ++c) {
        classes[c] = kMultiByte;
    }
    return classes;
}();

// The end of the run from `p` that the parser hands back byte for byte as text: the first '<' or
// '&', or `end`. Null when the run holds a character that the parser would rewrite.
const unsigned char* scanText(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        switch (kByteClasses[*p]) {
        case kKept:
            ++p;
            continue;
        case kMarkup:
            return p;
        case kRewritten:
            return nullptr;
        default:
            break;
        }
        if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            // Two bytes, the common case: only the C1 controls (C2 80 to C2 9F) are rewritten.
            if (*p == 0xC2 && p[1] <= 0x9F) {
                return nullptr;
            }
            p += 2;
            continue;
        }
        std::uint32_t code = 0;
        const int length = decodeUtf8(p, end, code);
        if (length == 0 || code <= 0x9F || isNonCharacter(code)) {
            return nullptr;
        }
        p += length;
    }
    return end;
}

// Whether the parser would read every character of `[p, end)` as it is; markup may be among them.
bool keepsEveryCharacter(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        p = scanText(p, end);
        if (p == nullptr) {
            return false;
        }
        if (p < end) {
            ++p;
        }
    }
    return true;
}

// ---- Plain text of HTML: our own markup, read without the parser ---------------------------

// The elements the quick reading knows: what the editor writes and a few plain tags like them.
// clang-format off
enum class Element : std::uint8_t {
    // formatting elements: the parser keeps a list of them to reopen after misnesting
    A, B, I, U, S, Em, Strong, Strike, Code, Font,
    // other phrasing elements
    Span, Sub, Sup, Mark, Del,
    // blocks
    Div, P, H1, H2, H3, H4, H5, H6, Ul, Ol, Li, Blockquote, Pre,
    // void elements, never left open
    Br, Hr, Img,
};
// clang-format on

bool isHeading(Element e) {
    return e >= Element::H1 && e <= Element::H6;
}

bool isVoid(Element e) {
    return e >= Element::Br;
}

// A start tag of these closes an open paragraph first.
bool closesParagraph(Element e) {
    return (e >= Element::Div && e <= Element::Pre) || e == Element::Hr;
}

// The elements of the parser's own kind at which it stops looking for a list item to close when a
// new one starts (div and p are let through).
bool stopsListItemSearch(Element e) {
    return isHeading(e) || e == Element::Ul || e == Element::Ol || e == Element::Li ||
           e == Element::Blockquote || e == Element::Pre;
}

// `name` in lower case.
std::optional<Element> elementNamed(std::string_view name) {
    using enum Element;
    struct Named {
        std::string_view name;
        Element element;
    };
    static constexpr Named kOne[] = {{"a", A}, {"b", B}, {"i", I}, {"u", U}, {"s", S}, {"p", P}};
    static constexpr Named kTwo[] = {{"em", Em}, {"h1", H1}, {"h2", H2}, {"h3", H3},
                                     {"h4", H4}, {"h5", H5}, {"h6", H6}, {"ul", Ul},
                                     {"ol", Ol}, {"li", Li}, {"br", Br}, {"hr", Hr}};
    static constexpr Named kThree[] = {{"div", Div}, {"pre", Pre}, {"img", Img},
                                       {"sub", Sub}, {"sup", Sup}, {"del", Del}};
    static constexpr Named kFour[] = {
        {"code", Code}, {"font", Font}, {"span", Span}, {"mark", Mark}};
    static constexpr Named kSix[] = {{"strong", Strong}, {"strike", Strike}};
    static constexpr Named kTen[] = {{"blockquote", Blockquote}};
    const auto find = [&](const auto& names) -> std::optional<Element> {
        for (const Named& named : names) {
            if (named.name == name) {
                return named.element;
            }
        }
        return std::nullopt;
    };
    switch (name.size()) {
    case 1:
        return find(kOne);
    case 2:
        return find(kTwo);
    case 3:
        return find(kThree);
    case 4:
        return find(kFour);
    case 6:
        return find(kSix);
    case 10:
        return find(kTen);
    default:
        return std::nullopt;
    }
}

bool isAsciiAlpha(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

bool isAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool isTagSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f';
}

const unsigned char* skipTagSpace(const unsigned char* p, const unsigned char* end) {
    while (p < end && isTagSpace(*p)) {
        ++p;
    }
    return p;
}

// Reads a fragment the way the HTML parser builds its tree, for as long as that is plain to see:
// well-nested elements from the list above, a few character references, no characters that the
// parser rewrites. Then the tree's text is the text between the tags, in order, with one rule of
// the parser's applied (a line feed right after <pre> is dropped), and the tags' own implied
// closings (a block closing a paragraph, a list item the one before it) do not move any of it.
// Anything else (tables, which move text out of place, misnested formatting, which the parser
// rebuilds, comments, scripts, other elements and references) makes read() give up, and the
// fragment goes to the parser.
class MarkupReader final {
public:
    MarkupReader(std::string_view html, std::string& out)
        : m_p(reinterpret_cast<const unsigned char*>(html.data()))
        , m_end(m_p + html.size())
        , m_out(out) {}

    bool read();

private:
    bool readTag();
    bool readReference();
    bool startElement(Element element, bool selfClosing);
    bool endElement(Element element);
    void push(Element element);
    void pop();
    Element current() const { return m_open[m_depth - 1]; }

    // Deeper nesting than this is left to the parser.
    static constexpr std::size_t kMaxDepth = 64;

    const unsigned char* m_p;
    const unsigned char* m_end;
    std::string& m_out;
    std::array<Element, kMaxDepth> m_open{};
    std::size_t m_depth = 0;
    int m_openParagraphs = 0;
    int m_openLinks = 0;
    bool m_afterPre = false;
};

bool MarkupReader::read() {
    while (m_p < m_end) {
        const unsigned char c = *m_p;
        if (m_afterPre) {
            m_afterPre = false;
            if (c == '\n') {
                ++m_p;
                continue;
            }
            if (c == '&') {
                return false; // a reference could spell that line feed
            }
        }
        if (c == '<') {
            if (!readTag()) {
                return false;
            }
        } else if (c == '&') {
            if (!readReference()) {
                return false;
            }
        } else {
            const unsigned char* stop = scanText(m_p, m_end);
            if (stop == nullptr) {
                return false;
            }
            m_out.append(reinterpret_cast<const char*>(m_p), static_cast<std::size_t>(stop - m_p));
            m_p = stop;
        }
    }
    return true;
}

bool MarkupReader::readTag() {
    const unsigned char* p = m_p + 1;
    bool closing = false;
    if (p < m_end && *p == '/') {
        closing = true;
        ++p;
        if (p == m_end || !isAsciiAlpha(*p)) {
            return false; // "</>" vanishes, "</ x" is a comment
        }
    } else if (p == m_end || !isAsciiAlpha(*p)) {
        if (p < m_end && (*p == '!' || *p == '?')) {
            return false; // comments, doctypes, CDATA, processing instructions
        }
        m_out += '<'; // a '<' that starts no tag is text
        m_p = p;
        return true;
    }

    char name[10];
    std::size_t nameLength = 0;
    for (; p < m_end && !isTagSpace(*p) && *p != '/' && *p != '>'; ++p) {
        if (nameLength == sizeof name) {
            return false;
        }
        const unsigned char c = *p;
        name[nameLength++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    const std::optional<Element> element = elementNamed(std::string_view(name, nameLength));
    if (!element) {
        return false;
    }

    // Attributes: only their extent matters. Whatever the parser would read as an error (a
    // missing space, a stray quote, an attribute on an end tag) is left to it.
    bool selfClosing = false;
    for (;;) {
        p = skipTagSpace(p, m_end);
        if (p == m_end) {
            return false; // a tag cut off by the end of the text is dropped, with what follows
        }
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 < m_end && p[1] == '>') {
                selfClosing = true;
                p += 2;
                break;
            }
            return false;
        }
        if (closing || *p == '=') {
            return false;
        }
        for (; p < m_end && !isTagSpace(*p) && *p != '/' && *p != '>' && *p != '='; ++p) {
            if (*p == '"' || *p == '\'' || *p == '<') {
                return false;
            }
        }
        p = skipTagSpace(p, m_end);
        if (p == m_end) {
            return false;
        }
        if (*p != '=') {
            continue; // an attribute without a value
        }
        p = skipTagSpace(p + 1, m_end);
        if (p == m_end || *p == '>') {
            return false;
        }
        if (*p == '"' || *p == '\'') {
            const auto* close = static_cast<const unsigned char*>(
                std::memchr(p + 1, *p, static_cast<std::size_t>(m_end - p - 1)));
            if (close == nullptr) {
                return false;
            }
            p = close + 1;
            if (p == m_end || !(isTagSpace(*p) || *p == '/' || *p == '>')) {
                return false;
            }
        } else {
            for (; p < m_end && !isTagSpace(*p) && *p != '>'; ++p) {
                if (*p == '"' || *p == '\'' || *p == '<' || *p == '=' || *p == '`') {
                    return false;
                }
            }
        }
    }
    // Inside a tag too, a rewritten character (a CR, invalid UTF-8) could change where it ends.
    if (!keepsEveryCharacter(m_p, p)) {
        return false;
    }
    m_p = p;
    if (closing) {
        return !selfClosing && endElement(*element);
    }
    return startElement(*element, selfClosing);
}

bool MarkupReader::readReference() {
    const unsigned char* p = m_p + 1;
    if (p == m_end || !(*p == '#' || isAsciiAlpha(*p) || isAsciiDigit(*p))) {
        m_out += '&'; // an ampersand that starts no reference is text
        m_p = p;
        return true;
    }
    if (*p == '#') {
        ++p;
        const bool hex = p < m_end && (*p == 'x' || *p == 'X');
        if (hex) {
            ++p;
        }
        std::uint32_t code = 0;
        int digits = 0;
        for (; p < m_end; ++p) {
            const unsigned char c = *p;
            unsigned value = 0;
            if (isAsciiDigit(c)) {
                value = c - '0';
            } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                value = (c | 0x20) - 'a' + 10;
            } else {
                break;
            }
            if (++digits > 7) {
                return false;
            }
            code = code * (hex ? 16 : 10) + value;
        }
        if (digits == 0 || p == m_end || *p != ';') {
            return false;
        }
        // Only characters that stand for themselves: the parser maps NUL, C1 controls (as
        // Windows-1252), surrogates and code points beyond Unicode to others, and whitespace
        // and controls are not worth the doubt.
        const bool printableAscii = code >= 0x20 && code < 0x7F;
        const bool plainOther = code >= 0xA0 && code <= 0x10FFFF &&
                                !(code >= 0xD800 && code <= 0xDFFF) && !isNonCharacter(code);
        if (!printableAscii && !plainOther) {
            return false;
        }
        appendUtf8(m_out, code);
        m_p = p + 1;
        return true;
    }
    const unsigned char* start = p;
    while (p < m_end && (isAsciiAlpha(*p) || isAsciiDigit(*p))) {
        ++p;
    }
    // Without its semicolon a name may still be read as a reference, or a longer one as a
    // shorter reference and letters ("&notin" against "&not"): only these exact names are ours.
    if (p == m_end || *p != ';') {
        return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(start),
                                static_cast<std::size_t>(p - start));
    if (name == "amp") {
        m_out += '&';
    } else if (name == "lt") {
        m_out += '<';
    } else if (name == "gt") {
        m_out += '>';
    } else if (name == "quot") {
        m_out += '"';
    } else if (name == "apos") {
        m_out += '\'';
    } else if (name == "nbsp") {
        m_out += "\u00A0";
    } else {
        return false;
    }
    m_p = p + 1;
    return true;
}

// The parser's steps for these start tags, as long as they only close the current element.
bool MarkupReader::startElement(Element element, bool selfClosing) {
    if (selfClosing && !isVoid(element)) {
        return false; // the parser ignores the slash; not something we write
    }
    if (element == Element::Li) {
        // A new item closes the open one (and paragraphs left open in it), unless a list or
        // block in between holds the new one.
        for (std::size_t i = m_depth; i-- > 0;) {
            if (m_open[i] == Element::Li) {
                for (std::size_t above = i + 1; above < m_depth; ++above) {
                    if (m_open[above] != Element::P) {
                        return false; // closing it would close more than paragraphs
                    }
                }
                while (m_depth > i) {
                    pop();
                }
                break;
            }
            if (stopsListItemSearch(m_open[i])) {
                break;
            }
        }
    }
    if (closesParagraph(element) && m_openParagraphs > 0) {
        if (current() != Element::P) {
            return false;
        }
        pop();
    }
    if (isHeading(element) && m_depth > 0 && isHeading(current())) {
        pop(); // a heading never holds another
    }
    if (element == Element::A && m_openLinks > 0) {
        return false; // a link inside a link: the parser closes the outer one, its own way
    }
    if (isVoid(element)) {
        return true;
    }
    if (m_depth == kMaxDepth) {
        return false;
    }
    push(element);
    m_afterPre = element == Element::Pre;
    return true;
}

// The end tag of the current element; a block's end tag also closes the paragraphs and list
// items left open inside it, as the parser does. Every other end tag makes the parser close or
// rebuild elements of its own accord.
bool MarkupReader::endElement(Element element) {
    if (isVoid(element)) {
        return false;
    }
    std::size_t depth = m_depth;
    if (element >= Element::Div && element != Element::P) {
        while (depth > 0 && m_open[depth - 1] != element &&
               (m_open[depth - 1] == Element::P || m_open[depth - 1] == Element::Li)) {
            --depth;
        }
    }
    if (depth == 0 || m_open[depth - 1] != element) {
        return false;
    }
    while (m_depth >= depth) {
        pop();
    }
    return true;
}

void MarkupReader::push(Element element) {
    m_open[m_depth++] = element;
    m_openParagraphs += element == Element::P;
    m_openLinks += element == Element::A;
}

void MarkupReader::pop() {
    const Element element = m_open[--m_depth];
    m_openParagraphs -= element == Element::P;
    m_openLinks -= element == Element::A;
}

// ---- Plain text of HTML: the parser ---------------------------------------------------------

// A template's content is no part of the document: it is only kept to be copied from. Script
// and style bodies are text like any other (the parser never runs them).
bool skipsChildren(const GumboNode* node) {
    return node->type == GUMBO_NODE_TEMPLATE || node->v.element.tag == GUMBO_TAG_TEMPLATE;
}

const GumboVector* childrenOf(const GumboNode* node) {
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return skipsChildren(node) ? nullptr : &node->v.element.children;
    default:
        return nullptr;
    }
}

// Calls `visit` with each text node under `root`, in document order. The walk keeps its own
// stack rather than recursing, because a fragment may nest elements arbitrarily deep.
template <typename Visit> void forEachText(const GumboNode* root, Visit visit) {
    struct Level {
        const GumboVector* children;
        unsigned int next;
    };
    std::vector<Level> stack;
    stack.reserve(32);
    if (const GumboVector* children = childrenOf(root)) {
        stack.push_back({children, 0});
    }
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.children->length) {
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(level.children->data[level.next++]);
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            visit(std::string_view(node->v.text.text));
            break;
        default:
            if (const GumboVector* children = childrenOf(node); children && children->length > 0) {
                stack.push_back({children, 0}); // invalidates `level`, which is not used again
            }
            break;
        }
    }
}

struct GumboOutputDeleter {
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

// ---- Lower-casing -------------------------------------------------------------------------

// Simple lower case of U+0000 to U+04FF (Latin, Greek, Cyrillic), looked up rather than asked of
// ICU each time.
const std::array<std::uint32_t, 0x500>& lowerCaseTable() {
    static const std::array<std::uint32_t, 0x500> table = [] {
        std::array<std::uint32_t, 0x500> lower{};
        for (std::uint32_t code = 0; code < lower.size(); ++code) {
            lower[code] = static_cast<std::uint32_t>(u_tolower(static_cast<UChar32>(code)));
        }
        return lower;
    }();
    return table;
}

// The same with ё and Ё read as е, for search: Russian text spells the one letter either way.
// Both letters take two bytes in UTF-8 and one in the packed page, as е does.
const std::array<std::uint32_t, 0x500>& searchFoldTable() {
    static const std::array<std::uint32_t, 0x500> table = [] {
        std::array<std::uint32_t, 0x500> fold = lowerCaseTable();
        fold[0x401] = 0x435; // Ё
        fold[0x451] = 0x435; // ё
        return fold;
    }();
    return table;
}

// In the root locale, ICU's full lower-casing of a text is the simple lower case of each of its
// code points, but for two: U+0130 (İ) becomes two code points, and Σ depends on its neighbours.
// Those and invalid UTF-8 (which ICU replaces) are left to ICU.
constexpr std::uint32_t kNotByTable = 0xFFFFFFFF;

std::uint32_t lowerCodePoint(std::uint32_t code, const std::array<std::uint32_t, 0x500>& table) {
    if (code == 0x130 || code == 0x3A3) {
        return kNotByTable;
    }
    return code < table.size() ? table[code]
                               : static_cast<std::uint32_t>(u_tolower(static_cast<UChar32>(code)));
}

enum class Lowered { Done, NeedsIcu, ChangesLength };

// Lowers `text` in place from `at` on, for as long as each code point keeps its length in UTF-8
// (so always for ASCII and Cyrillic); `at` is left where it stopped. `table` is lowerCaseTable()
// or searchFoldTable().
Lowered lowerInPlace(std::string& text, std::size_t& at,
                     const std::array<std::uint32_t, 0x500>& table) {
    auto* const begin = reinterpret_cast<unsigned char*>(text.data());
    const unsigned char* const end = begin + text.size();
    unsigned char* p = begin + at;
    Lowered result = Lowered::Done;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') {
                *p = static_cast<unsigned char>(c + ('a' - 'A'));
            }
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const int length = decodeUtf8(p, end, code);
        const std::uint32_t lower = length == 0 ? kNotByTable : lowerCodePoint(code, table);
        if (lower == kNotByTable) {
            result = Lowered::NeedsIcu;
            break;
        }
        if (lower != code) {
            if (utf8Length(lower) != length) {
                result = Lowered::ChangesLength;
                break;
            }
            encodeUtf8(lower, p);
        }
        p += length;
    }
    at = static_cast<std::size_t>(p - begin);
    return result;
}

// Lowers `text` by `table` (lowerCaseTable() or searchFoldTable()), or nothing when it holds what
// only ICU handles.
std::optional<std::string> lowerByTable(std::string_view text,
                                        const std::array<std::uint32_t, 0x500>& table) {
    std::string lower(text);
    std::size_t at = 0;
    switch (lowerInPlace(lower, at, table)) {
    case Lowered::Done:
        return lower;
    case Lowered::NeedsIcu:
        return std::nullopt;
    case Lowered::ChangesLength:
        break;
    }
    // A few letters change their length (U+023A Ⱥ becomes ⱥ, three bytes; the Kelvin sign
    // becomes k): the rest is written afresh.
    std::string& scratch = scratchText();
    scratch.assign(lower, 0, at);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
    while (p < end) {
        if (*p < 0x80) {
            scratch += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p);
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const int length = decodeUtf8(p, end, code);
        const std::uint32_t lowered = length == 0 ? kNotByTable : lowerCodePoint(code, table);
        if (lowered == kNotByTable) {
            return std::nullopt;
        }
        appendUtf8(scratch, lowered);
        p += length;
    }
    std::optional<std::string> result(scratch);
    releaseIfLarge(scratch);
    return result;
}

// ---- Collation ----------------------------------------------------------------------------

const icu::Collator* sharedRussianCollator() {
    static const std::unique_ptr<const icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale("ru"), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return collator.get();
}

// Each thread works with its own copy of the collator, so no ICU object is ever shared between
// threads however ICU handles its internal caches.
const icu::Collator* threadRussianCollator() {
    thread_local const std::unique_ptr<const icu::Collator> collator = [] {
        const icu::Collator* shared = sharedRussianCollator();
        return std::unique_ptr<const icu::Collator>(shared ? shared->clone() : nullptr);
    }();
    return collator.get();
}

// ---- Sorting ------------------------------------------------------------------------------

template <typename Key, typename Less>
EntryList sortedByKey(EntryList&& entries, std::vector<Key> keys, Less less) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
    EntryList sorted;
    sorted.reserve(entries.size());
    for (std::size_t index : order) {
        sorted.push_back(std::move(entries[index]));
    }
    return sorted;
}

// The sorts take their list to move its records into the new order: copying a record's pointer
// touches the record, which in a large journal is rarely in the processor's cache.
struct TimeKeyed {
    std::uint64_t key; // ordered as wanted: smallest first
    std::uint32_t index;
};

// Sorts by key, keeping the order of equal keys: a least-significant-digit radix sort over only
// the bits in which the keys differ (a journal's times span a few dozen bits), with a merge sort
// for short lists.
void sortTimeKeys(std::vector<TimeKeyed>& items) {
    constexpr std::size_t kShortList = 512;
    if (items.size() <= kShortList) {
        std::stable_sort(items.begin(), items.end(),
                         [](const TimeKeyed& a, const TimeKeyed& b) { return a.key < b.key; });
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    constexpr std::uint64_t kMask = kBuckets - 1;
    std::uint64_t lowest = items.front().key, highest = lowest;
    for (const TimeKeyed& item : items) {
        lowest = std::min(lowest, item.key);
        highest = std::max(highest, item.key);
    }
    const std::uint64_t range = highest - lowest;
    if (range == 0) {
        return;
    }
    const int passes = (static_cast<int>(std::bit_width(range)) + kDigitBits - 1) / kDigitBits;
    std::vector<std::array<std::uint32_t, kBuckets>> counts(static_cast<std::size_t>(passes));
    for (auto& count : counts) {
        count.fill(0);
    }
    for (const TimeKeyed& item : items) {
        const std::uint64_t value = item.key - lowest;
        for (int pass = 0; pass < passes; ++pass) {
            ++counts[static_cast<std::size_t>(pass)][(value >> (pass * kDigitBits)) & kMask];
        }
    }
    std::vector<TimeKeyed> other(items.size());
    for (int pass = 0; pass < passes; ++pass) {
        auto& count = counts[static_cast<std::size_t>(pass)];
        if (std::find(count.begin(), count.end(), items.size()) != count.end()) {
            continue; // every key has the same digit here
        }
        std::uint32_t at = 0;
        for (std::uint32_t& slot : count) {
            at += std::exchange(slot, at);
        }
        const int shift = pass * kDigitBits;
        for (const TimeKeyed& item : items) {
            other[count[((item.key - lowest) >> shift) & kMask]++] = item;
        }
        items.swap(other);
    }
}

// The sorts take their list to move its records into the new order: copying a record's pointer
// touches the record, which in a large journal is rarely in the processor's cache.
EntryList sortedByTime(EntryList&& entries, bool newestFirst) {
    // A createdAt that cannot be read counts as the smallest possible time: such an entry comes
    // last among the newest and first among the oldest, and never breaks the order of the rest.
    // Timestamps in the form this program writes order as their times do, so one number per
    // entry serves every form.
    std::vector<TimeKeyed> keyed(entries.size());
    // Where the keys already stand in order, or in the opposite order with no two equal (then
    // the reverse is the stable order), nothing needs sorting.
    bool rising = true, strictlyRising = true, falling = true, strictlyFalling = true;
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each record's time (kept inside the record), asked for before it is read.
        if (i + kPrefetchAhead < entries.size()) {
            prefetch(&entries[i + kPrefetchAhead]->createdAt);
        }
        const std::int64_t time = parseTimestamp(entries[i]->createdAt)
                                      .value_or(std::numeric_limits<std::int64_t>::min());
        // Unsigned, in the same order; turned over for the newest first.
        std::uint64_t key = static_cast<std::uint64_t>(time) ^ (std::uint64_t{1} << 63);
        if (newestFirst) {
            key = ~key;
        }
        keyed[i] = {key, static_cast<std::uint32_t>(i)};
        if (i > 0) {
            rising = rising && before <= key;
            strictlyRising = strictlyRising && before < key;
            falling = falling && before >= key;
            strictlyFalling = strictlyFalling && before > key;
        }
        before = key;
    }
    // A journal read from storage usually comes in the order it was written.
    if (rising) {
        return std::move(entries);
    }
    if (strictlyFalling) {
        std::reverse(entries.begin(), entries.end());
        return std::move(entries);
    }
    sortTimeKeys(keyed);
    // The records move into their places within the list, cycle by cycle: position i takes the
    // record from keyed[i].index; a place done is marked by pointing at itself.
    for (std::size_t start = 0; start < keyed.size(); ++start) {
        if (keyed[start].index == start) {
            continue;
        }
        EntryPtr first = std::move(entries[start]);
        std::size_t at = start;
        for (;;) {
            const std::size_t from = keyed[at].index;
            keyed[at].index = static_cast<std::uint32_t>(at);
            if (from == start) {
                entries[at] = std::move(first);
                break;
            }
            entries[at] = std::move(entries[from]);
            at = from;
        }
    }
    return std::move(entries);
}

// The collation keys are worked out when a sort first needs them; a large journal's are worked
// out on two threads side by side.
void prepareSortKeys(const EntryList& entries) {
    constexpr std::size_t kWorthAThread = 2000;
    std::size_t missing = 0;
    for (std::size_t i = 0; i < entries.size() && missing < kWorthAThread; ++i) {
        missing += !entries[i]->hasSortKeys();
    }
    if (missing < kWorthAThread) {
        return; // asked for one by one as the sort goes
    }
    auto work = [&entries](std::size_t first) {
        for (std::size_t i = first; i < entries.size(); i += 2) {
            entries[i]->sortKeys();
        }
    };
    std::thread helper([&work] {
        try {
            work(1);
        } catch (...) {
            // What the helper leaves is worked out below, one by one.
        }
    });
    try {
        work(0);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
}

// Sorts by one of the collation keys. "Descending" exchanges the operands of the comparison
// rather than reversing the result, so entries with equal keys keep their input order.
template <typename Select>
EntryList sortedByCollationKey(EntryList&& entries, bool descending, Select select) {
    prepareSortKeys(entries);
    std::vector<std::string_view> keys;
    keys.reserve(entries.size());
    for (const EntryPtr& entry : entries) {
        keys.push_back(select(entry->sortKeys()));
    }
    if (descending) {
        return sortedByKey(std::move(entries), std::move(keys),
                           [](auto a, auto b) { return b < a; });
    }
    return sortedByKey(std::move(entries), std::move(keys), [](auto a, auto b) { return a < b; });
}

} // namespace

namespace {

// A no-break space is how typed runs of spaces are kept in markup; read as text it is a space.
std::string spacesAsTyped(std::string text) {
    std::size_t at = text.find("\xC2\xA0");
    if (at == std::string::npos) {
        return text;
    }
    std::size_t to = at;
    for (std::size_t from = at; from < text.size();) {
        if (from + 1 < text.size() && text[from] == '\xC2' && text[from + 1] == '\xA0') {
            text[to++] = ' ';
            from += 2;
        } else {
            text[to++] = text[from++];
        }
    }
    text.resize(to);
    return text;
}

} // namespace

std::string stripHtml(std::string_view html) {
    if (std::optional<std::string> text = detail::stripHtmlQuickly(html)) {
        return spacesAsTyped(std::move(*text));
    }
    return spacesAsTyped(detail::stripHtmlWithParser(html));
}

std::string toLowerText(std::string_view text) {
    if (std::optional<std::string> lower = detail::toLowerByTable(text)) {
        return std::move(*lower);
    }
    return detail::toLowerWithIcu(text);
}

std::string foldForSearch(std::string_view text) {
    if (std::optional<std::string> folded = lowerByTable(text, searchFoldTable())) {
        return std::move(*folded);
    }
    // ICU lowers what the table cannot; ё is folded after it, in place: the two letters have
    // the same length in UTF-8.
    std::string folded = detail::toLowerWithIcu(text);
    for (std::size_t at = folded.find("\xD1\x91"); at != std::string::npos;
         at = folded.find("\xD1\x91", at + 2)) {
        folded[at] = '\xD0';
        folded[at + 1] = '\xB5';
    }
    return folded;
}

std::string russianSortKey(std::string_view text) {
    const icu::Collator* collator = threadRussianCollator();
    if (collator == nullptr) {
        // Without ICU data the code-point order of UTF-8 is the best order left.
        return std::string(text);
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Most keys fit in this first guess; a longer one is written again into the room it asked
    // for. The length reported counts the terminating NUL, which the returned key leaves out.
    std::string key(static_cast<std::size_t>(unicode.length()) * 2 + 16, '\0');
    const auto write = [&] {
        return collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()),
                                    static_cast<int32_t>(key.size()));
    };
    int32_t needed = write();
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = write();
    }
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
    return key;
}

EntryList sortEntries(const EntryList& entries, std::string_view mode) {
    return sortEntries(EntryList(entries), mode);
}

EntryList sortEntries(EntryList&& entries, std::string_view mode) {
    if (mode == "newest") {
        return sortedByTime(std::move(entries), true);
    }
    if (mode == "oldest") {
        return sortedByTime(std::move(entries), false);
    }
    if (mode == "az" || mode == "za") {
        return sortedByCollationKey(std::move(entries), mode == "za",
                                    [](const EntrySortKeys& keys) { return keys.title(); });
    }
    if (mode == "tags") {
        return sortedByCollationKey(std::move(entries), false,
                                    [](const EntrySortKeys& keys) { return keys.firstTag(); });
    }
    return std::move(entries);
}

namespace detail {

std::optional<std::string> stripHtmlQuickly(std::string_view html) {
    const auto* begin = reinterpret_cast<const unsigned char*>(html.data());
    const auto* end = begin + html.size();
    if (scanText(begin, end) == end) {
        return std::string(html); // no markup at all
    }
    std::string& scratch = scratchText();
    scratch.clear();
    const bool read = MarkupReader(html, scratch).read();
    std::optional<std::string> text;
    if (read) {
        text.emplace(scratch);
    }
    releaseIfLarge(scratch);
    return text;
}

std::string stripHtmlWithParser(std::string_view html) {
    // Parsed as the content of a <body>: a fragment, with no document around it. Gumbo only
    // builds a tree; it loads and runs nothing.
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0; // the errors are of no use here, and recording them costs time
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&options, html.data(), html.size()), GumboOutputDeleter{&options});
    if (!output) {
        return {};
    }
    std::size_t size = 0;
    forEachText(output->document, [&](std::string_view piece) { size += piece.size(); });
    std::string text(size, '\0');
    std::size_t at = 0;
    forEachText(output->document, [&](std::string_view piece) {
        std::memcpy(text.data() + at, piece.data(), piece.size());
        at += piece.size();
    });
    return text;
}

std::optional<std::string> toLowerByTable(std::string_view text) {
    return lowerByTable(text, lowerCaseTable());
}

bool foldInPlace(std::string& text) {
    std::size_t at = 0;
    return lowerInPlace(text, at, searchFoldTable()) == Lowered::Done;
}

std::string toLowerWithIcu(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    // Measured first, then written, so the text is allocated at its exact size. The replacement
    // character is what UnicodeString::toUTF8String puts for an unpaired surrogate.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, unicode.getBuffer(), unicode.length(), 0xFFFD, nullptr,
                       &status);
    std::string lower(static_cast<std::size_t>(std::max(length, 0)), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(lower.data(), length, nullptr, unicode.getBuffer(), unicode.length(), 0xFFFD,
                       nullptr, &status);
    return U_SUCCESS(status) ? lower : std::string();
}

} // namespace detail

} // namespace quillary::state
