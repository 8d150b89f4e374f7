#include "membench/triad_loop.hpp"

#include "common/platform.hpp"

#if TALVORIN_COMPILER(MSVC)
#include <intrin.h>
#endif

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
  int regs[4];
  __cpuid(regs, 0);
  if (regs[0] < 7) return false;
  __cpuid(regs, 1);
  const bool os_saves_ymm = (regs[2] & (1 << 27)) != 0 && (_xgetbv(0) & 0x6) == 0x6;
  __cpuidex(regs, 7, 0);
  return os_saves_ymm && (regs[1] & (1 << 5)) != 0;
#else
  // Also checks that the OS saves the YMM registers (XGETBV).
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#endif
}

}  // namespace

TriadLoop wide_triad_loop() { return processor_runs_avx2() ? triad_avx2 : nullptr; }
