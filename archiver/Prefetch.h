#pragma once

// Asks for memory about to be read to be brought into the cache. Only a hint: it never faults,
// and it changes nothing the code computes; where a compiler has no way to say it, it is nothing.
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace uharc {

inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#elif defined(_MSC_VER) && defined(_M_ARM64)
    __prefetch(address);
#else
    (void)address;
#endif
}

} // namespace uharc
