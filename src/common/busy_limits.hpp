#pragma once

namespace talvorin {

// Both programs judge a measurement by the share of a processor it got, its
// thread's CPU time over the wall time, and call the machine busy below a
// limit. The limits differ because what they judge differs.

// talvorin: the lowest share among the peak run's single-thread kernels. A
// processor to itself gave each kernel 0.88 or more on the test machine, one
// competing loop on the same processor half or less (docs/methodology.md has
// the figures); Windows' coarse CPU clock reads a fully running kernel as
// low as 6/7 (0.857), so the limit keeps clear of that too.
inline constexpr double busy_kernel_share_below = 0.75;

// talvorin-solve: the share of an instance's best solve, the fastest of its
// repeats. A solver runs one thread without sleeping, so on a quiet machine
// its best solve keeps the processor nearly all the time; below this its
// time says more about the machine's other load than about the solver.
inline constexpr double busy_solve_share_below = 0.9;

}  // namespace talvorin
