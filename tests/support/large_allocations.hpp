#pragma once

#include <cstddef>
#include <vector>

// A test executable that links large_allocations.cpp replaces the global
// operator new and delete (in that file, apart so the compiler cannot inline
// them into the tests) to record large blocks and make one of them fail. Small blocks,
// GoogleTest's own, pass straight through.
inline constexpr std::size_t large_allocation_size = 128 * 1024;

// Starts recording; the large allocation with index fail_at (0 = the first)
// throws std::bad_alloc, and a negative fail_at lets all of them succeed.
void start_large_allocation_log(int fail_at);
void stop_large_allocation_log();

// Sizes of the large blocks allocated and released while recording, in order.
std::vector<std::size_t> large_blocks_allocated();
std::vector<std::size_t> large_blocks_released();
int large_blocks_live();
