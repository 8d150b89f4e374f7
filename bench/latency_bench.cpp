#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/run_schedule.hpp"
#include "membench/latency.hpp"

namespace talvorin {
namespace {

// The program's timed walk over the working sets of a run; the arg is
// element_count. A batch of steps per benchmark iteration keeps the
// framework's own loop out of the figure.
void chase_step(benchmark::State& bench) {
  const auto element_count = static_cast<std::uint64_t>(bench.range(0));
  std::vector<std::uint32_t> index(element_count);
  fill_single_cycle(index.data(), element_count);
  std::vector<double> value(element_count);
  fill_chase_values(value.data(), element_count);
  constexpr std::uint64_t batch = 4096;
  ChaseWalk walk;
  for (auto _ : bench) walk = timed_walk(index.data(), value.data(), walk, batch);
  benchmark::DoNotOptimize(walk.position + walk.sum);
  // Seconds per step, printed with an SI prefix ("95n" is 95 ns).
  bench.counters["step_time"] = benchmark::Counter(
      batch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(chase_step)
    ->Arg(static_cast<std::int64_t>(l2_chase.element_count))
    ->Arg(static_cast<std::int64_t>(gather_8mb_chase.element_count))
    ->Arg(static_cast<std::int64_t>(dram_chase.element_count))
    ->UseRealTime();

// Building the permutation: the largest piece of set-up that a run pays
// outside the timed regions.
void single_cycle_shuffle(benchmark::State& bench) {
  const auto element_count = static_cast<std::uint64_t>(bench.range(0));
  std::vector<std::uint32_t> index(element_count);
  for (auto _ : bench) {
    fill_single_cycle(index.data(), element_count);
    benchmark::DoNotOptimize(index.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(element_count));
}
BENCHMARK(single_cycle_shuffle)
    ->Arg(static_cast<std::int64_t>(gather_8mb_chase.element_count))
    ->Arg(static_cast<std::int64_t>(dram_chase.element_count))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvorin
