#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/results.hpp"

namespace talvorin {

// Wall and thread CPU clocks, read together.
struct ThreadClocks {
  std::int64_t wall_ns = 0;
  std::int64_t cpu_ns = -1;
};

ThreadClocks read_thread_clocks();

// The shortest span whose CPU share is judged, for a CPU clock that advances
// in steps of `cpu_step_ns`: 50 ms, and at least 6 steps. A thread that runs
// the whole span is charged at least every whole step inside it, so over a
// span of at least k steps it reads at least k / (k + 1) of the wall time:
// 6/7 (0.857) at 6 steps, clear of the busy threshold, where 50 ms of
// Windows' 15.625 ms steps (k = 3) could read as low as 0.75.
std::int64_t shortest_judged_span_ns(std::int64_t cpu_step_ns);

// The share of `before` to `after` the thread ran, at most 1; 1 when the CPU
// clock is missing or the span is too short for a clock of `cpu_step_ns`
// steps to judge.
double cpu_share_between(const ThreadClocks& before, const ThreadClocks& after,
                         std::int64_t cpu_step_ns);

// The measurement kernels a run calls; tests substitute recording fakes.
struct Kernels {
  std::function<LatencyResult(std::uint64_t element_count, std::uint64_t steps)> latency;
  std::function<StreamResult(std::uint64_t element_count, std::int32_t threads, std::int32_t reps)>
      stream;
  std::function<SimplexResult(std::uint64_t warmup_iterations, std::uint64_t iterations)> simplex;
};

Kernels real_kernels();

// Each kernel's inputs are fixed, so its checksum is the same on every
// machine and in every run; a different one means a miscompiled build or a
// machine that computes wrongly, and figures that mean nothing. Throws
// std::runtime_error naming the first kernel whose checksum differs.
void require_known_checksums(const RunResult& run);

// One complete benchmark run, its bandwidth sweep up to `logical_cpus` threads.
RunResult run_once(std::int32_t logical_cpus, const Kernels& kernels);
RunResult run_once(std::int32_t logical_cpus);

struct RunSummary {
  std::size_t peak = 0;  // index of the highest score, earliest on a tie
  double score_min = 0.0;
  double score_max = 0.0;
};

// Peak and range over a non-empty run list. Scores that are not numbers never
// become the peak and leave the range unchanged, unless no score is a number:
// then the first run is the peak and both ends of the range are its score.
RunSummary summarize_runs(std::span<const RunResult> runs);

}  // namespace talvorin
