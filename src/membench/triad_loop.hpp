#pragma once

#include <cstdint>

namespace talvorin {

// a[i] = c[i] * scalar + b[i] for lo <= i < hi; the arrays must not overlap.
using TriadLoop = void (*)(double* a, const double* b, const double* c, double scalar,
                           std::uint64_t lo, std::uint64_t hi);

// The triad loop compiled for wider vectors than the portable build assumes
// (AVX2 on x86-64), or nullptr when this processor or build has none. The
// arithmetic is the same: a product rounded, then an addition.
TriadLoop wide_triad_loop();

}  // namespace talvorin
