#include "common/run_schedule.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

TEST(SweepThreadCounts, CapsAtTheLogicalProcessorsWithoutRepeats) {
  struct Case {
    std::int32_t logical_cpus;
    std::vector<std::int32_t> counts;
  };
  const Case cases[] = {
      {1, {}},
      {2, {2}},
      {3, {3}},
      {4, {4}},
      {6, {4, 6}},
      {8, {4, 8}},
      {12, {4, 8, 12}},
      {16, {4, 8, 12, 16}},
      {24, {4, 8, 12, 16, 24}},
      {128, {4, 8, 12, 16, 128}},
      {0, {}},
      {-3, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sweep_thread_counts(c.logical_cpus), c.counts) << c.logical_cpus;
  }
}

}  // namespace

}  // namespace talvorin
