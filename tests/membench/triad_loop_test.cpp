#include "membench/triad_loop.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "membench/stream.hpp"

namespace talvorin {

// The wide loop must write exactly what the portable one does: every product
// rounded before its addition, no fused multiply-add, nothing outside [lo, hi).
TEST(WideTriadLoop, WritesExactlyThePortableValues) {
  const TriadLoop wide = wide_triad_loop();
  if (wide == nullptr) GTEST_SKIP() << "no wider triad loop on this processor or build";
  constexpr std::uint64_t n = 1037;
  std::vector<double> b(n), c(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    b[i] = 1.0 + static_cast<double>(i) / 7.0;
    c[i] = 2.0 - static_cast<double>(i) / 3.0;
  }
  const double scalar = triad_scalar;
  const std::uint64_t ranges[][2] = {{0, n}, {1, 2}, {3, 3}, {5, 1000}, {17, 1037}};
  for (const auto& range : ranges) {
    std::vector<double> a(n, -1.0);
    wide(a.data(), b.data(), c.data(), scalar, range[0], range[1]);
    for (std::uint64_t i = 0; i < n; ++i) {
      const double product = c[i] * scalar;
      const double expected = range[0] <= i && i < range[1] ? product + b[i] : -1.0;
      ASSERT_EQ(a[i], expected) << "index " << i << " of [" << range[0] << ", " << range[1] << ")";
    }
  }
}

}  // namespace talvorin
