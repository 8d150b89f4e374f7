#include "common/clock.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace talvorin {

namespace {
std::int64_t performance_frequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}
}  // namespace

std::int64_t monotonic_ns() {
  static const std::int64_t frequency = performance_frequency();
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  return ticks_to_ns(ticks.QuadPart, frequency);
}

}  // namespace talvorin
