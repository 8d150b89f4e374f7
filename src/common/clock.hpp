#pragma once

#include <cstdint>

namespace talvorin {

// Monotonic nanoseconds for the kernels' timed regions. Only differences
// between two readings mean anything.
std::int64_t monotonic_ns();

// CPU time the calling thread has run, in nanoseconds; -1 when the system
// cannot tell. Set beside monotonic_ns, it shows what share of a processor
// the thread got.
std::int64_t thread_cpu_ns();

// The most that thread_cpu_ns can lag the CPU time truly run: one step of a
// clock that advances in steps, 0 for a clock kept in nanoseconds.
std::int64_t thread_cpu_step_ns();

// Converts a tick count of a counter running at `frequency` ticks per second
// into nanoseconds. Whole seconds and the remainder are converted apart so
// that ticks * 1e9 never overflows, even after months of uptime.
std::int64_t ticks_to_ns(std::int64_t ticks, std::int64_t frequency);

}  // namespace talvorin
