#include "membench/latency.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/xorshift.hpp"

namespace {

std::vector<std::uint32_t> single_cycle(std::uint64_t element_count) {
  std::vector<std::uint32_t> index(element_count);
  fill_single_cycle(index.data(), element_count);
  return index;
}

// Sattolo's shuffle written the plain way: one draw, then one swap.
std::vector<std::uint32_t> plain_sattolo(std::uint64_t element_count) {
  std::vector<std::uint32_t> index(element_count);
  for (std::uint64_t i = 0; i < element_count; ++i) index[i] = static_cast<std::uint32_t>(i);
  std::uint64_t state = element_count ^ 0x9E3779B97F4A7C15ULL;
  for (std::uint64_t i = element_count; i-- > 1;) {
    std::swap(index[i], index[next_xorshift64star(state) % i]);
  }
  return index;
}

double value_at(std::uint32_t i) { return static_cast<double>(i & 255) * 0.0001 + 1.0; }

// Straightforward walk used as the oracle for the kernel's checksum.
double reference_checksum(std::uint64_t element_count, std::uint64_t steps) {
  const std::vector<std::uint32_t> index = single_cycle(element_count);
  const std::uint64_t warmup = steps / 10 < element_count ? steps / 10 : element_count;
  std::uint32_t c = 0;
  double sum = 0.0;
  for (std::uint64_t s = 0; s < warmup; ++s) {
    c = index[c];
    sum = sum + value_at(c);
  }
  for (std::uint64_t s = 0; s < steps; ++s) {
    c = index[c];
    const double scaled = value_at(c) * 1.0000001;
    sum = sum + scaled;
  }
  return static_cast<double>(c) + sum;
}

}  // namespace

TEST(FillSingleCycle, SmallSizesGiveTheKnownPermutations) {
  EXPECT_EQ(single_cycle(1), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(single_cycle(2), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(single_cycle(5), (std::vector<std::uint32_t>{4, 3, 1, 0, 2}));
}

// The kernel draws its swap targets ahead of the swaps; sizes below, at and
// around that distance and one large odd size must still give the plain result.
TEST(FillSingleCycle, EqualsThePlainShuffle) {
  for (std::uint64_t n = 1; n <= 200; ++n) EXPECT_EQ(single_cycle(n), plain_sattolo(n)) << n;
  EXPECT_EQ(single_cycle(1'000'003), plain_sattolo(1'000'003));
}

TEST(FillSingleCycle, IsOneCycleThroughEveryPosition) {
  for (std::uint64_t n : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 255u, 1000u, 4097u, 32768u}) {
    const std::vector<std::uint32_t> index = single_cycle(n);
    std::uint32_t c = 0;
    std::uint64_t length = 0;
    do {
      c = index[c];
      ++length;
    } while (c != 0 && length <= n);
    EXPECT_EQ(length, n) << "element_count " << n;
  }
}

TEST(MeasureLatency, OneElementStaysAtPositionZero) {
  // 25 steps: warm-up of min(1, 2) = 1 step adding 1.0, then 25 steps of 1.0000001.
  double sum = 1.0;
  for (int s = 0; s < 25; ++s) sum = sum + 1.0000001;
  EXPECT_EQ(measure_latency(1, 25).checksum, sum);
}

TEST(MeasureLatency, FewStepsSkipTheWarmUp) {
  // Five elements walk 0 -> 4 -> 2 -> 1; three steps end on position 1.
  const double expected = 1.0 + ((value_at(4) * 1.0000001 + value_at(2) * 1.0000001) +
                                 value_at(1) * 1.0000001);
  EXPECT_EQ(measure_latency(5, 3).checksum, expected);
}

TEST(MeasureLatency, ChecksumMatchesAPlainWalk) {
  struct Case {
    std::uint64_t element_count;
    std::uint64_t steps;
  };
  const Case cases[] = {{2, 9}, {5, 10}, {5, 57}, {7, 1}, {13, 131}, {1000, 12345}, {32768, 400'001}};
  for (const Case& c : cases) {
    EXPECT_EQ(measure_latency(c.element_count, c.steps).checksum,
              reference_checksum(c.element_count, c.steps))
        << c.element_count << " elements, " << c.steps << " steps";
  }
}

TEST(MeasureLatency, TimeAndRateAreReciprocal) {
  const LatencyResult r = measure_latency(4096, 100'000);
  EXPECT_GT(r.ns, 0.0);
  EXPECT_NEAR(r.ns * r.mlups, 1000.0, 1e-6);
}
