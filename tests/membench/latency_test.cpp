#include "membench/latency.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_schedule.hpp"
#include "common/xorshift.hpp"

namespace talvorin {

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

// Checksums recorded from the kernel, the same on every platform: they pin
// the permutation, both walks, the warm-up length and the order of the
// additions.
TEST(MeasureLatency, ChecksumsAreTheRecordedOnes) {
  struct Case {
    std::uint64_t element_count;
    std::uint64_t steps;
    double checksum;
  };
  const Case cases[] = {
      // Position 0 throughout: one warm-up step of 1.0, 25 timed of 1.0000001.
      {1, 25, 26.000002500000008},
      // No warm-up below 10 steps: 0 -> 4 -> 2 -> 1, ending on position 1.
      {5, 3, 4.0007003000700001},
      {2, 9, 10.000500900050001},
      {5, 10, 15.002401000199999},
      {5, 57, 64.012605701160027},
      {7, 1, 2.00010010001},
      {13, 131, 145.08591310780994},
      {1000, 12345, 13806.58074991081},
      {32768, 400'001, 459852.74521009601},
      // The working sets of a run; the last one's warm-up ends part-way round.
      {l2_chase.element_count, l2_chase.steps, 30443339.535051554},
      {gather_8mb_chase.element_count, gather_8mb_chase.steps, 21912056.469864484},
      {dram_chase.element_count, dram_chase.steps, 21116849.963192943},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(measure_latency(c.element_count, c.steps).checksum, c.checksum)
        << c.element_count << " elements, " << c.steps << " steps";
  }
}

// A walk taken in pieces ends where the whole walk ends, with the same sum:
// each piece carries on from the position and sum it is given.
TEST(ChaseWalk, ContinuesFromWhereItStands) {
  constexpr std::uint64_t element_count = 1000;
  const std::vector<std::uint32_t> index = single_cycle(element_count);
  std::vector<double> value(element_count);
  fill_chase_values(value.data(), element_count);

  const ChaseWalk start{17, 0.5};
  const ChaseWalk whole = timed_walk(index.data(), value.data(), start, 2501);
  ChaseWalk pieces = start;
  for (const std::uint64_t steps : {0u, 1u, 500u, 2000u}) {
    pieces = timed_walk(index.data(), value.data(), pieces, steps);
  }
  EXPECT_EQ(pieces.position, whole.position);
  EXPECT_EQ(pieces.sum, whole.sum);
}

TEST(MeasureLatency, TimeAndRateAreReciprocal) {
  const LatencyResult r = measure_latency(4096, 100'000);
  EXPECT_GT(r.ns, 0.0);
  EXPECT_NEAR(r.ns * r.mlups, 1000.0, 1e-6);
}

}  // namespace talvorin
