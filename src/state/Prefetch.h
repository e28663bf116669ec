#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

namespace quillary::state {

// Asks for the memory at `address` ahead of its use. The records of a large journal lie far
// apart, so a walk over them waits on memory at every record unless it asks a few ahead.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER)
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#endif
}

// How many records ahead a walk asks for.
inline constexpr unsigned kPrefetchAhead = 16;

} // namespace quillary::state
