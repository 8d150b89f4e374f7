#include "common/clock.hpp"

namespace talvorin {

std::int64_t ticks_to_ns(std::int64_t ticks, std::int64_t frequency) {
  constexpr std::int64_t ns_per_second = 1'000'000'000;
  return ticks / frequency * ns_per_second + ticks % frequency * ns_per_second / frequency;
}

}  // namespace talvorin
