#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "membench/stream.hpp"
#include "support/large_allocations.hpp"

namespace talvorin {

TEST(MeasureStreamAllocation, FailurePartWayReleasesWhatWasCreated) {
  // Each array is large enough to be logged: a, b and c in that order.
  constexpr std::uint64_t element_count = 2 * large_allocation_size / sizeof(double);
  const std::size_t bytes = element_count * sizeof(double);
  for (int fail_at = 0; fail_at < 3; ++fail_at) {
    for (const std::int32_t threads : {1, 2}) {
      start_large_allocation_log(fail_at);
      EXPECT_THROW(measure_stream(element_count, threads, 1), std::bad_alloc)
          << "failing array " << fail_at << ", " << threads << " threads";
      stop_large_allocation_log();
      const std::vector<std::size_t> created(static_cast<std::size_t>(fail_at), bytes);
      EXPECT_EQ(large_blocks_allocated(), created) << "failing array " << fail_at;
      EXPECT_EQ(large_blocks_released(), created) << "failing array " << fail_at;
      EXPECT_EQ(large_blocks_live(), 0) << "failing array " << fail_at;
    }
  }
}

}  // namespace talvorin
