#include "membench/triad_loop.hpp"

#include <cstdint>

#include "common/platform.hpp"

#if TALVORIN_COMPILER(MSVC)
#include <intrin.h>
#endif

namespace talvorin {

// This file alone is compiled for AVX2: one core's bandwidth depends on how
// many lines it keeps in flight, and 256-bit accesses keep more than SSE2.
// Nothing here runs unless the processor and the OS support AVX2.

namespace {

void triad_avx2(double* __restrict a, const double* __restrict b, const double* __restrict c,
                double scalar, std::uint64_t lo, std::uint64_t hi) {
  for (std::uint64_t i = lo; i < hi; ++i) a[i] = c[i] * scalar + b[i];
}

bool processor_runs_avx2() {
#if TALVORIN_COMPILER(MSVC)
  constexpr int extended_features_leaf = 7;
  constexpr std::uint32_t osxsave_bit = 1u << 27;        // leaf 1, ECX: the OS uses XSAVE
  constexpr std::uint64_t xcr0_sse_and_avx_state = 0x6;  // XCR0: XMM and YMM state saved
  constexpr std::uint32_t avx2_bit = 1u << 5;            // leaf 7, EBX
  int regs[4];
  __cpuid(regs, 0);
  if (regs[0] < extended_features_leaf) return false;
  __cpuid(regs, 1);
  const bool os_saves_ymm = (static_cast<std::uint32_t>(regs[2]) & osxsave_bit) != 0 &&
                            (_xgetbv(0) & xcr0_sse_and_avx_state) == xcr0_sse_and_avx_state;
  __cpuidex(regs, extended_features_leaf, 0);
  return os_saves_ymm && (static_cast<std::uint32_t>(regs[1]) & avx2_bit) != 0;
#else
  // Also checks that the OS saves the YMM registers (XGETBV).
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#endif
}

}  // namespace

TriadLoop wide_triad_loop() { return processor_runs_avx2() ? triad_avx2 : nullptr; }

}  // namespace talvorin
