#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as UTF-8. Everything the journal keeps is UTF-8; bytes that are not (a file written by
// another program, a data file edited by hand) are read the way a text reader decodes them.
namespace quillary::storage {

// Whether `text` is UTF-8 by the standard's rules: no overlong forms, surrogates or code points
// past U+10FFFF.
bool isValidUtf8(std::string_view text);

// `bytes` read as UTF-8: each maximal part of an invalid sequence (a stray byte, a sequence cut
// short, an overlong form, a surrogate, a code point past U+10FFFF) becomes U+FFFD, everything
// else stays as it is.
std::string decodeUtf8Lossily(std::string_view bytes);

// The same text, decoded only when it needs to be: valid text is handed back as it is.
inline std::string repairedUtf8(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : decodeUtf8Lossily(bytes);
}

// For bytes that arrive in pieces: how much of `bytes` can be decoded now. Only a sequence at
// the very end that the next piece could still complete is held back (at most three bytes), so
// decoding the pieces one by one gives what decoding them joined gives.
std::size_t decodableUtf8Length(std::string_view bytes);

} // namespace quillary::storage
