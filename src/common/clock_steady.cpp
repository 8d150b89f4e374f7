#include "common/clock.hpp"

#include <chrono>

namespace talvorin {

std::int64_t monotonic_ns() {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
}

}  // namespace talvorin
