#include "state/DisplayText.h"

namespace quillary::state {

namespace {

// How many continuation bytes a lead byte announces; 0 for ASCII and for bytes that lead
// nothing.
int continuationsAfter(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 3;
    }
    return 0;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::string_view leadingChars(std::string_view text, std::size_t maxChars) {
    if (text.size() <= maxChars) {
        return text; // no more bytes than characters allowed
    }
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (chars == maxChars) {
            return text.substr(0, i);
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        ++i;
        // The continuation bytes the lead announces belong to its character; any others stand
        // alone.
        for (int left = continuationsAfter(lead);
             left > 0 && i < text.size() && isContinuation(static_cast<unsigned char>(text[i]));
             --left) {
            ++i;
        }
        ++chars;
    }
    return text;
}

} // namespace quillary::state
