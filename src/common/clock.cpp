#include "common/clock.hpp"

#include "common/platform.hpp"

#if TALVORIN_OS(WINDOWS)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <chrono>
#endif

std::int64_t ticks_to_ns(std::int64_t ticks, std::int64_t frequency) {
  constexpr std::int64_t ns_per_second = 1'000'000'000;
  return ticks / frequency * ns_per_second + ticks % frequency * ns_per_second / frequency;
}

#if TALVORIN_OS(WINDOWS)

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

#else

std::int64_t monotonic_ns() {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
}

#endif
