#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/results.hpp"
#include "probe/probe.hpp"

namespace talvorin {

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

// Wall and thread CPU clocks, read together.
struct ThreadClocks {
  std::int64_t wall_ns = 0;
  std::int64_t cpu_ns = -1;
};

ThreadClocks read_thread_clocks();

// The share of `before` to `after` the thread ran, at most 1; 1 when the CPU
// clock is missing or the span is too short for the clock to judge.
double cpu_share_between(const ThreadClocks& before, const ThreadClocks& after);

// The measurement kernels a run calls; tests substitute recording fakes.
struct Kernels {
  LatencyResult (*latency)(std::uint64_t element_count, std::uint64_t steps);
  StreamResult (*stream)(std::uint64_t element_count, std::int32_t threads, std::int32_t reps);
  SimplexResult (*simplex)(std::uint64_t iterations);
};

Kernels real_kernels();

// Weighted geometric mean of the sub-scores, each counted as at least 1.
double composite_score(double gather_score, double simplex_score, double stream_score);

// "S", "A", "B", "C" or "D"; a score that is not a number is "D".
const char* tier_for_score(double score);

// One complete benchmark run; reads only logical_cpus.
RunResult run_once(const SystemInfo& info, const Kernels& kernels);
RunResult run_once(const SystemInfo& info);

struct RunSummary {
  std::size_t peak = 0;  // index of the highest score, earliest on a tie
  double score_min = 0.0;
  double score_max = 0.0;
};

// Peak and range over a non-empty run list; scores that are not numbers never
// become the peak and leave the range unchanged.
RunSummary summarize_runs(std::span<const RunResult> runs);

}  // namespace talvorin
