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

// The single-thread kernel calls of a run, in run order: the one list of
// them. Each indexes RunResult::cpu_share and single_thread_kernels.
enum class SingleThreadKernel : std::size_t { l2_walk, gather_8mb_walk, dram_walk, triad, simplex };

// Each call as the notes name it, in the order above.
inline constexpr const char* single_thread_kernels[] = {"the L2 walk", "the 8 MB walk",
                                                        "the DRAM walk", "the single-thread triad",
                                                        "the simplex kernel"};
inline constexpr std::size_t single_thread_kernel_count = std::size(single_thread_kernels);
static_assert(static_cast<std::size_t>(SingleThreadKernel::simplex) + 1 ==
                  single_thread_kernel_count,
              "every single-thread kernel needs its name, in run order");

// Every kernel at a full processor, the share of a call nobody watched.
inline constexpr std::array<double, single_thread_kernel_count> full_cpu_shares() {
  std::array<double, single_thread_kernel_count> shares{};
  shares.fill(1.0);
  return shares;
}

// One run's measurements, best thread count and scores.
struct RunResult {
  LatencyResult l2;
  // The 8 MB gather: the one name in code for the walk of gather_8mb_chase,
  // 12 MiB in all of which 8 MiB are values. The report's fixed texts call
  // it "Gather (8MB)", "L3", "8MB latency" and "the 8 MB walk".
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
  std::array<double, single_thread_kernel_count> cpu_share = full_cpu_shares();
};

// The share of a processor that one single-thread kernel call got.
inline double& cpu_share_of(RunResult& run, SingleThreadKernel kernel) {
  return run.cpu_share[static_cast<std::size_t>(kernel)];
}

}  // namespace talvorin
