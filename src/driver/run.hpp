#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/results.hpp"
#include "probe/probe.hpp"

namespace talvorin {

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
