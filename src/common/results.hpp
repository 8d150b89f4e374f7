#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace talvorin {

// The kernels' result records, three doubles each, returned by value and
// copied whole into a run's record; and the run's record itself.

struct LatencyResult {
  double ns = 0.0;        // nanoseconds per timed step
  double mlups = 0.0;     // timed steps per second, in millions
  double checksum = 0.0;  // final position plus the sum of the values read
};

struct StreamResult {
  double gbs = 0.0;       // GB/s (1e9 bytes), 24 bytes per element and pass
  double seconds = 0.0;   // fastest timed pass
  double checksum = 0.0;  // (a[n/2] + a[0]) + a[n-1] after the last pass
};

struct SimplexResult {
  double kips = 0.0;      // timed iterations per second, in thousands
  double seconds = 0.0;   // duration of the timed iterations
  double checksum = 0.0;  // the state's running checksum, warm-up included
};

// The single-thread kernel calls of a run, in run order, as the notes name them.
inline constexpr const char* single_thread_kernels[] = {"the L2 walk", "the 8 MB walk",
                                                        "the DRAM walk", "the single-thread triad",
                                                        "the simplex kernel"};
inline constexpr std::size_t single_thread_kernel_count = std::size(single_thread_kernels);

// One run's measurements, best thread count and scores.
struct RunResult {
  LatencyResult l2;
  LatencyResult gather_8mb;
  LatencyResult dram;
  StreamResult stream_1t;
  StreamResult stream_mt;
  std::int32_t stream_best_threads = 1;
  SimplexResult simplex;
  double simplex_score = 0.0;
  double gather_score = 0.0;
  double stream_score = 0.0;
  double score = 0.0;
  // Thread CPU time over wall time of each single-thread kernel call, read
  // before and after the call and never inside a timed region; 1 where the
  // system cannot tell. Below 1, other work took the processor.
  std::array<double, single_thread_kernel_count> cpu_share{1.0, 1.0, 1.0, 1.0, 1.0};
};

}  // namespace talvorin
