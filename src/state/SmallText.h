#pragma once

#include <compare>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quillary::state {

// A short text kept inside the record that holds it: up to 30 bytes (a timestamp takes 24) need
// no allocation of their own, which for a hundred thousand records is a hundred thousand blocks
// fewer and one cache line less to fetch when sorting by time. Longer texts are allocated as a
// string's are. The same size as a std::string.
class SmallText final {
public:
    static constexpr std::size_t kInline = 30;

    SmallText() noexcept { m_bytes[kTag] = 0; }
    SmallText(std::string_view text);
    SmallText(const std::string& text)
        : SmallText(std::string_view(text)) {}
    SmallText(const char* text)
        : SmallText(std::string_view(text)) {}
    SmallText(const SmallText& other)
        : SmallText(other.view()) {}
    SmallText(SmallText&& other) noexcept;
    SmallText& operator=(const SmallText& other);
    SmallText& operator=(SmallText&& other) noexcept;
    ~SmallText();

    std::string_view view() const {
        if (!onHeap()) {
            return {m_bytes, static_cast<unsigned char>(m_bytes[kTag])};
        }
        const char* bytes = nullptr;
        std::size_t size = 0;
        std::memcpy(&bytes, m_bytes, sizeof bytes);
        std::memcpy(&size, m_bytes + sizeof bytes, sizeof size);
        return {bytes, size};
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }

    const char* data() const { return view().data(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return size() == 0; }

    bool operator==(const SmallText& other) const { return view() == other.view(); }
    bool operator==(std::string_view text) const { return view() == text; }
    bool operator==(const std::string& text) const { return view() == text; }
    bool operator==(const char* text) const { return view() == text; }
    std::strong_ordering operator<=>(const SmallText& other) const {
        return view() <=> other.view();
    }
    std::strong_ordering operator<=>(std::string_view text) const { return view() <=> text; }

private:
    // The last byte tells the length of an inline text, or that the first bytes hold the
    // pointer and length of one on the heap.
    static constexpr std::size_t kTag = kInline + 1;
    static constexpr char kOnHeap = static_cast<char>(0xFF);

    bool onHeap() const { return m_bytes[kTag] == kOnHeap; }
    void assign(std::string_view text);
    void release();

    alignas(std::size_t) char m_bytes[kInline + 2];
};

static_assert(sizeof(SmallText) == 32);

std::ostream& operator<<(std::ostream& out, const SmallText& text);

} // namespace quillary::state
