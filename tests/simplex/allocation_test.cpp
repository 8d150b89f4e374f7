#include <cstddef>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_schedule.hpp"
#include "simplex/instance.hpp"
#include "support/large_allocations.hpp"

namespace talvorin {

namespace {

constexpr std::size_t KiB = 1024;
// row_index, values, dual, primal, alpha, cost, basis_head.
const std::vector<std::size_t> creation_order = {4096 * KiB, 8192 * KiB, 512 * KiB, 512 * KiB,
                                                 512 * KiB,  1024 * KiB, 256 * KiB};

std::vector<std::size_t> reversed(const std::vector<std::size_t>& sizes) {
  return {sizes.rbegin(), sizes.rend()};
}

}  // namespace

TEST(MeasureSimplexAllocation, CreatesInOrderAndReleasesInReverse) {
  start_large_allocation_log(-1);
  measure_simplex(simplex_warmup_iterations, 0);
  stop_large_allocation_log();
  EXPECT_EQ(large_blocks_allocated(), creation_order);
  EXPECT_EQ(large_blocks_released(), reversed(creation_order));
  EXPECT_EQ(large_blocks_live(), 0);
}

TEST(MeasureSimplexAllocation, FailurePartWayReleasesWhatWasCreated) {
  for (int fail_at = 0; fail_at < 7; ++fail_at) {
    start_large_allocation_log(fail_at);
    EXPECT_THROW(measure_simplex(simplex_warmup_iterations, 0), std::bad_alloc)
        << "failing allocation " << fail_at;
    stop_large_allocation_log();
    const std::vector<std::size_t> created(creation_order.begin(),
                                           creation_order.begin() + fail_at);
    EXPECT_EQ(large_blocks_allocated(), created) << "failing allocation " << fail_at;
    EXPECT_EQ(large_blocks_released(), reversed(created)) << "failing allocation " << fail_at;
    EXPECT_EQ(large_blocks_live(), 0) << "failing allocation " << fail_at;
  }
}

}  // namespace talvorin
