#pragma once

#include "common/platform.hpp"

#if TALVORIN_COMPILER(MSVC) && TALVORIN_ARCH(X86_64)
#include <xmmintrin.h>
#elif TALVORIN_COMPILER(MSVC) && TALVORIN_ARCH(ARM64)
#include <intrin.h>
#endif

namespace talvorin {

// Asks the processor to start loading the cache line at `address`; a hint
// only, with no effect on any value. Compilers without one get nothing.
inline void prefetch(const void* address) {
#if TALVORIN_COMPILER(GNU_LIKE)
  __builtin_prefetch(address);
#elif TALVORIN_COMPILER(MSVC) && TALVORIN_ARCH(X86_64)
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#elif TALVORIN_COMPILER(MSVC) && TALVORIN_ARCH(ARM64)
  __prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace talvorin
