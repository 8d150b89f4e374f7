#include "common/xorshift.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace talvorin {

// The LP instance's first column is generated from seed 0x517CC1B727220A95,
// alternating a row draw (bits 32..47) and a value draw (bits 32..39).
TEST(Xorshift64Star, ReproducesTheFirstColumnOfTheLpInstance) {
  const std::uint32_t rows[] = {56538, 27447, 22730, 11039, 15306, 58924, 7578, 56651};
  const std::uint32_t bytes[] = {57, 23, 247, 193, 181, 26, 67, 7};
  std::uint64_t state = 0x517CC1B727220A95ULL;
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ((next_xorshift64star(state) >> 32) & 0xFFFF, rows[k]) << "entry " << k;
    EXPECT_EQ((next_xorshift64star(state) >> 32) & 0xFF, bytes[k]) << "entry " << k;
  }
}

TEST(Xorshift64Star, AdvancesTheStateBeforeScrambling) {
  std::uint64_t state = 1;
  const std::uint64_t out = next_xorshift64star(state);
  // 1 ^ (1 << 25) = 0x2000001, and >> 27 of that is 0.
  EXPECT_EQ(state, 0x2000001ULL);
  EXPECT_EQ(out, 0x47E4CE4B896CDD1DULL);
}

}  // namespace talvorin
