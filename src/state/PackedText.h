#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quillary::state {

// A one-byte code page for the text a Russian-speaking developer writes: ASCII as it is, the
// Cyrillic block U+0400–U+045F (every modern letter, both cases) from 0x80, and 32 characters
// of Russian typography (« » — … № and the like) from 0xE0. A journal's text held in it takes a
// byte per character instead of two for every letter.
namespace packing {

// The packed form of `text` into `out`, which has room for the text and 16 bytes more: the
// end of what was written, or null when a character of it is outside the page or it is not
// UTF-8.
char* packInto(std::string_view text, char* out);
// The same as a string.
std::optional<std::string> packed(std::string_view text);

// UTF-8 of packed bytes.
void unpack(std::string_view packed, std::string& out);
// The same into `out`, which has room for three bytes per packed one (and 4 more); the end.
char* unpackInto(std::string_view packed, char* out);
// The same in a buffer of the calling thread's, valid until its next packing or unpacking.
std::string_view unpackedInScratch(std::string_view packed);
std::string unpacked(std::string_view packed);

// The UTF-8 of one byte of the page (itself for ASCII), with its length.
std::string_view utf8Of(unsigned char byte);

} // namespace packing

// A text kept packed when every character of it has a byte of the page, else with its bytes as
// they came (UTF-8 or not). It reads back exactly as it was given. Used for the largest text of
// every record, an entry's content.
class PackedText final {
public:
    PackedText() = default;
    PackedText(std::string_view text);
    PackedText(const std::string& text)
        : PackedText(std::string_view(text)) {}
    PackedText(const char* text)
        : PackedText(std::string_view(text)) {}

    // The text as given.
    std::string str() const;
    explicit operator std::string() const { return str(); }
    void appendTo(std::string& out) const;

    bool empty() const { return m_bytes.empty(); }
    bool isPacked() const { return m_packed; }
    std::string_view bytes() const { return m_bytes; }

    // Equal texts are always held in the same form, so comparing the forms compares the texts.
    bool operator==(const PackedText& other) const = default;
    bool operator==(std::string_view text) const;
    bool operator==(const std::string& text) const { return *this == std::string_view(text); }
    bool operator==(const char* text) const { return *this == std::string_view(text); }

private:
    std::string m_bytes;
    bool m_packed = false;
};

std::ostream& operator<<(std::ostream& out, const PackedText& text);

} // namespace quillary::state
