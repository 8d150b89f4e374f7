#pragma once

#include <cstdint>

#include "common/results.hpp"

namespace talvorin {

// The two range bodies of the bandwidth kernel; each handles [lo, hi) of the
// arrays it points to, in ascending order, and does nothing for lo >= hi.

// a[i] = 0, b[i] = (i AND 1023) * 0.0001 + 1, c[i] = ((3i) AND 1023) * 0.0001 + 2.
struct StreamInitBody {
  double* a;
  double* b;
  double* c;
  void operator()(std::uint64_t lo, std::uint64_t hi) const;
};

// a[i] = c[i] * scalar + b[i], the product rounded before the addition. The
// arrays must not overlap.
struct TriadBody {
  double* a;
  const double* b;
  const double* c;
  const double& scalar;
  void operator()(std::uint64_t lo, std::uint64_t hi) const;
};

// The triad's multiplier q, the same in every pass.
inline constexpr double triad_scalar = 3.000001;

// STREAM triad a[i] = b[i] + q * c[i] over three arrays of element_count
// doubles; threads below 2 mean one thread, reps timed passes (best kept).
// element_count 0 is refused with std::invalid_argument.
StreamResult measure_stream(std::uint64_t element_count, std::int32_t threads, std::int32_t reps);

}  // namespace talvorin
