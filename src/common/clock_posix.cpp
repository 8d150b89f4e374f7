#include "common/clock.hpp"

#include <time.h>

#include <chrono>

namespace talvorin {

std::int64_t monotonic_ns() {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
}

std::int64_t thread_cpu_ns() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1;
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// CLOCK_THREAD_CPUTIME_ID counts in nanoseconds.
std::int64_t thread_cpu_step_ns() { return 0; }

}  // namespace talvorin
