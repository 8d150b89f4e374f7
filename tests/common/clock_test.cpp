#include "common/clock.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace talvorin {

TEST(TicksToNs, ConvertsExactlyWithoutOverflow) {
  struct Case {
    std::int64_t ticks;
    std::int64_t frequency;
    std::int64_t ns;
  };
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {0, 10'000'000, 0},
      {1, 10'000'000, 100},
      {123'456'789, 10'000'000, 12'345'678'900},
      {3, 3, 1'000'000'000},
      {1, 3, 333'333'333},
      {2, 3, 666'666'666},
      {1'000'000'000, 1'000'000'000, 1'000'000'000},
      // A year of uptime at 10 MHz: ticks * 1e9 alone would overflow.
      {315'360'000'000'000, 10'000'000, 31'536'000'000'000'000},
      // Close to the end of the nanosecond range (about 290 years).
      {max / 100, 10'000'000, max / 100 * 100},
      {24'000'000 * 7 + 5, 24'000'000, 7'000'000'000 + 208},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ticks_to_ns(c.ticks, c.frequency), c.ns) << c.ticks << " at " << c.frequency;
  }
}

TEST(MonotonicNs, NeverGoesBackwards) {
  std::int64_t previous = monotonic_ns();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now = monotonic_ns();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(ThreadCpuNs, AdvancesWhileTheThreadWorksAndNeverPastTheWallClock) {
  const std::int64_t wall_start = monotonic_ns();
  const std::int64_t cpu_start = thread_cpu_ns();
  ASSERT_GE(cpu_start, 0);
  // Work until the thread clock has moved by 50 ms: a few of Windows'
  // scheduler ticks, at which it advances there.
  std::int64_t cpu_now = cpu_start;
  while (cpu_now - cpu_start < 50'000'000 && monotonic_ns() - wall_start < 30'000'000'000) {
    cpu_now = thread_cpu_ns();
  }
  const std::int64_t wall = monotonic_ns() - wall_start;
  EXPECT_GE(cpu_now - cpu_start, 50'000'000);
  // One tick of slack for a clock that counts in ticks.
  EXPECT_LE(cpu_now - cpu_start, wall + 16'000'000);
}

}  // namespace talvorin
