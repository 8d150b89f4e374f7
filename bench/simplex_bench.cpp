#include <benchmark/benchmark.h>

#include "common/run_schedule.hpp"
#include "simplex/instance.hpp"
#include "simplex/iteration.hpp"

namespace talvorin {
namespace {

// One kernel call per benchmark iteration, on the instance after the same
// warm-up that measure_simplex runs before its clock starts.
void simplex_iteration_rate(benchmark::State& bench) {
  SimplexStorage lp;
  SimplexState state = build_simplex_instance(lp);
  warm_up_simplex(state, simplex_warmup_iterations);
  for (auto _ : bench) simplex_iteration(state);
  benchmark::DoNotOptimize(state.checksum);
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(simplex_iteration_rate);

// The whole measurement as a run makes it; "kips" is the program's own figure.
void measure_simplex_rate(benchmark::State& bench) {
  double kips = 0.0;
  for (auto _ : bench) {
    const SimplexResult result =
        measure_simplex(simplex_warmup_iterations, simplex_timed_iterations);
    benchmark::DoNotOptimize(result.checksum);
    kips = result.kips;
  }
  bench.counters["kips"] = kips;
}
BENCHMARK(measure_simplex_rate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvorin
