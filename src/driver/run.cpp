#include "driver/run.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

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

void require_known_checksums(const RunResult& run) {
  // The values the kernels compute for the run's sizes, with every product
  // rounded before it is added, as the build enforces; the membench and
  // simplex tests pin the same values.
  struct Known {
    const char* kernel;
    double checksum;
    double expected;
  };
  constexpr double triad = 21.251806065300002;  // every thread count alike
  const Known known[] = {
      {"L2 pointer chase", run.l2.checksum, 30443339.535051554},
      {"8 MB gather", run.gather_8mb.checksum, 21912056.469864484},
      {"DRAM pointer chase", run.dram.checksum, 21116849.963192943},
      {"single-thread triad", run.stream_1t.checksum, triad},
      {"multi-thread triad", run.stream_mt.checksum, triad},
      {"simplex", run.simplex.checksum, 21250.126351180414},
  };
  for (const Known& k : known) {
    if (k.checksum == k.expected) continue;
    char message[256];
    std::snprintf(message, sizeof message,
                  "the %s computed checksum %.17g instead of %.17g: this build or this machine "
                  "computes wrongly, so no figures are reported",
                  k.kernel, k.checksum, k.expected);
    throw std::runtime_error(message);
  }
}

RunResult run_once(std::int32_t logical_cpus, const Kernels& kernels) {
  RunResult r;
  r.l2 = watched(cpu_share_of(r, SingleThreadKernel::l2_walk),
                 [&] { return kernels.latency(l2_chase.element_count, l2_chase.steps); });
  r.gather_8mb = watched(cpu_share_of(r, SingleThreadKernel::gather_8mb_walk), [&] {
    return kernels.latency(gather_8mb_chase.element_count, gather_8mb_chase.steps);
  });
  r.dram = watched(cpu_share_of(r, SingleThreadKernel::dram_walk),
                   [&] { return kernels.latency(dram_chase.element_count, dram_chase.steps); });

  r.stream_1t = watched(cpu_share_of(r, SingleThreadKernel::triad), [&] {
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

  r.simplex = watched(cpu_share_of(r, SingleThreadKernel::simplex), [&] {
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
