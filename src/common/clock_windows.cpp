#include "common/clock.hpp"

#include "common/windows_api.hpp"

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

std::int64_t thread_cpu_ns() {
  // Kernel and user time in 100 ns units, advanced at the scheduler's tick
  // (about 15.6 ms): coarse, but plain time, unlike QueryThreadCycleTime.
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return -1;
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) * 100;
}

// GetThreadTimes charges CPU time at the clock interrupt, whose interval is
// 15.625 ms unless a program asks for a finer one (timeBeginPeriod); the
// coarsest is what bounds the error:
// https://learn.microsoft.com/en-us/windows/win32/api/processthreadsapi/nf-processthreadsapi-getthreadtimes
// https://learn.microsoft.com/en-us/windows/win32/api/timeapi/nf-timeapi-timebeginperiod
std::int64_t thread_cpu_step_ns() { return 15'625'000; }

}  // namespace talvorin
