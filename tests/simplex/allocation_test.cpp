#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "simplex/instance.hpp"

// This executable replaces the global operator new so a test can make the
// k-th large allocation fail and see what was released. Small allocations
// (GoogleTest's own) pass straight through.
namespace {

constexpr std::size_t large_size = 128 * 1024;

struct LargeBlock {
  void* address;
  std::size_t size;
};

bool tracking = false;
int allocations_before_failure = -1;  // negative: never fail
LargeBlock live[16];
int live_count = 0;
std::size_t allocated_sizes[16];
int allocated_count = 0;
std::size_t released_sizes[16];
int released_count = 0;

void start_tracking(int fail_at) {
  tracking = true;
  allocations_before_failure = fail_at;
  live_count = 0;
  allocated_count = 0;
  released_count = 0;
}

std::vector<std::size_t> allocated() { return {allocated_sizes, allocated_sizes + allocated_count}; }
std::vector<std::size_t> released() { return {released_sizes, released_sizes + released_count}; }

}  // namespace

void* operator new(std::size_t size) {
  const bool large = tracking && size >= large_size;
  if (large && allocations_before_failure-- == 0) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (large && live_count < 16 && allocated_count < 16) {
    live[live_count++] = {p, size};
    allocated_sizes[allocated_count++] = size;
  }
  return p;
}

void operator delete(void* p) noexcept {
  for (int i = 0; i < live_count; ++i) {
    if (live[i].address == p) {
      if (released_count < 16) released_sizes[released_count++] = live[i].size;
      live[i] = live[--live_count];
      break;
    }
  }
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t KiB = 1024;
// row_index, values, dual, primal, alpha, cost, basis_head.
const std::vector<std::size_t> creation_order = {4096 * KiB, 8192 * KiB, 512 * KiB, 512 * KiB,
                                                 512 * KiB,  1024 * KiB, 256 * KiB};

}  // namespace

TEST(MeasureSimplexAllocation, CreatesInOrderAndReleasesInReverse) {
  start_tracking(-1);
  measure_simplex(0);
  tracking = false;
  EXPECT_EQ(allocated(), creation_order);
  EXPECT_EQ(released(), std::vector<std::size_t>(creation_order.rbegin(), creation_order.rend()));
  EXPECT_EQ(live_count, 0);
}

TEST(MeasureSimplexAllocation, FailurePartWayReleasesWhatWasCreated) {
  for (int fail_at = 0; fail_at < 7; ++fail_at) {
    start_tracking(fail_at);
    EXPECT_THROW(measure_simplex(0), std::bad_alloc) << "failing allocation " << fail_at;
    tracking = false;
    const std::vector<std::size_t> created(creation_order.begin(), creation_order.begin() + fail_at);
    EXPECT_EQ(allocated(), created) << "failing allocation " << fail_at;
    EXPECT_EQ(released(), std::vector<std::size_t>(created.rbegin(), created.rend()))
        << "failing allocation " << fail_at;
    EXPECT_EQ(live_count, 0) << "failing allocation " << fail_at;
  }
}
