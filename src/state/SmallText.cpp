/*
 * Keeps a text in 32 bytes whose last byte selects one of two layouts: the characters in place, or
 * a heap pointer and length copied in with memcpy.
 */
#include "state/SmallText.h"

#include <ostream>

namespace quillary::state {

SmallText::SmallText(std::string_view text) {
    m_bytes[kTag] = 0;
    assign(text);
}

SmallText::SmallText(SmallText&& other) noexcept {
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    // Leaves the source empty and inline, so its destructor does not free the block this object
    // now owns.
    other.m_bytes[kTag] = 0;
}

SmallText& SmallText::operator=(const SmallText& other) {
    if (this != &other) {
        // Copied in full first, so a failed allocation leaves this text as it was.
        SmallText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SmallText& SmallText::operator=(SmallText&& other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[kTag] = 0;
    }
    return *this;
}

SmallText::~SmallText() {
    release();
}

// Does not release an earlier block, so the object must hold none. With 30 bytes the tag becomes
// 30; with 31 the text goes to the heap.
void SmallText::assign(std::string_view text) {
    if (text.size() <= kInline) {
        std::memcpy(m_bytes, text.data(), text.size());
        m_bytes[kTag] = static_cast<char>(text.size());
        return;
    }
    char* bytes = new char[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    const std::size_t size = text.size();
    std::memcpy(m_bytes, &bytes, sizeof bytes);
    std::memcpy(m_bytes + sizeof bytes, &size, sizeof size);
    m_bytes[kTag] = kOnHeap;
}

void SmallText::release() {
    if (onHeap()) {
        char* bytes = nullptr;
        std::memcpy(&bytes, m_bytes, sizeof bytes);
        delete[] bytes;
        m_bytes[kTag] = 0;
    }
}

std::ostream& operator<<(std::ostream& out, const SmallText& text) {
    return out << text.view();
}

} // namespace quillary::state
