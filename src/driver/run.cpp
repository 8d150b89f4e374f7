#include "driver/run.hpp"

#include <algorithm>
#include <cmath>

#include "common/clock.hpp"
#include "common/run_schedule.hpp"
#include "driver/scoring.hpp"
#include "membench/latency.hpp"
#include "membench/stream.hpp"
#include "simplex/instance.hpp"

namespace talvorin {

namespace {

// Written once per run so that no kernel's work can be optimised away.
volatile double checksum_sink = 0.0;

// Calls `kernel` and records its share of a processor in `share`.
template <typename Call>
auto watched(double& share, Call kernel) {
  const ThreadClocks before = read_thread_clocks();
  auto result = kernel();
  share = cpu_share_between(before, read_thread_clocks(), thread_cpu_step_ns());
  return result;
}

}  // namespace

ThreadClocks read_thread_clocks() { return ThreadClocks{monotonic_ns(), thread_cpu_ns()}; }

std::int64_t shortest_judged_span_ns(std::int64_t cpu_step_ns) {
  return std::max<std::int64_t>(50'000'000, 6 * cpu_step_ns);
}

double cpu_share_between(const ThreadClocks& before, const ThreadClocks& after,
                         std::int64_t cpu_step_ns) {
  const std::int64_t wall = after.wall_ns - before.wall_ns;
  if (before.cpu_ns < 0 || after.cpu_ns < 0 || wall < shortest_judged_span_ns(cpu_step_ns))
    return 1.0;
  return std::min(1.0,
                  static_cast<double>(after.cpu_ns - before.cpu_ns) / static_cast<double>(wall));
}

Kernels real_kernels() { return Kernels{measure_latency, measure_stream, measure_simplex}; }

RunResult run_once(std::int32_t logical_cpus, const Kernels& kernels) {
  RunResult r;
  r.l2 = watched(r.cpu_share[0],
                 [&] { return kernels.latency(l2_chase.element_count, l2_chase.steps); });
  r.gather_8mb = watched(r.cpu_share[1], [&] {
    return kernels.latency(gather_8mb_chase.element_count, gather_8mb_chase.steps);
  });
  r.dram = watched(r.cpu_share[2],
                   [&] { return kernels.latency(dram_chase.element_count, dram_chase.steps); });

  r.stream_1t = watched(r.cpu_share[3], [&] {
    return kernels.stream(stream_elements, 1, stream_single_thread_passes);
  });
  r.stream_mt = r.stream_1t;
  r.stream_best_threads = 1;
  for (const std::int32_t threads : sweep_thread_counts(logical_cpus)) {
    const StreamResult pass = kernels.stream(stream_elements, threads, stream_sweep_passes);
    // Strictly greater: on a tie the smaller thread count stays.
    if (pass.gbs > r.stream_mt.gbs) {
      r.stream_mt = pass;
      r.stream_best_threads = threads;
    }
  }

  r.simplex = watched(r.cpu_share[4], [&] {
    return kernels.simplex(simplex_warmup_iterations, simplex_timed_iterations);
  });

  checksum_sink = r.l2.checksum + r.gather_8mb.checksum + r.dram.checksum + r.stream_mt.checksum +
                  r.simplex.checksum;

  score_run(r);
  return r;
}

RunResult run_once(std::int32_t logical_cpus) { return run_once(logical_cpus, real_kernels()); }

RunSummary summarize_runs(std::span<const RunResult> runs) {
  // Every comparison with NaN is false, so starting from a run whose score is
  // not a number would keep it as the peak and as both ends of the range.
  const auto first_number = std::find_if(
      runs.begin(), runs.end(), [](const RunResult& run) { return !std::isnan(run.score); });
  RunSummary summary;
  summary.peak =
      first_number == runs.end() ? 0 : static_cast<std::size_t>(first_number - runs.begin());
  summary.score_min = runs[summary.peak].score;
  summary.score_max = runs[summary.peak].score;
  for (std::size_t i = summary.peak + 1; i < runs.size(); ++i) {
    const double score = runs[i].score;
    if (score > runs[summary.peak].score) summary.peak = i;
    if (score < summary.score_min) summary.score_min = score;
    if (score > summary.score_max) summary.score_max = score;
  }
  return summary;
}

}  // namespace talvorin
