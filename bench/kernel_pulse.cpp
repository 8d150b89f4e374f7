// The kernels alone, briefly, on request: for tools/validation-study.py's
// kernel-aligned companion, which pairs each pulse with one solve run right
// after it. The arrays are built once; each line read on standard input runs
// the simplex kernel and the 8 MB gather chase once more and prints one JSON
// line for each. End of input ends the program.
// Usage: kernel_pulse [--scale N]: every iteration and step count divided by N.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "common/clock.hpp"
#include "common/run_schedule.hpp"
#include "membench/latency.hpp"
#include "number_option.hpp"
#include "simplex/instance.hpp"
#include "simplex/iteration.hpp"

namespace talvorin {
namespace {

// About a tenth of a second each on a current server core: short enough that
// a pulse and the solve after it fall within the same second.
constexpr std::uint64_t pulse_simplex_iterations = 20'000;
constexpr std::uint64_t pulse_chase_steps = 1'000'000;

volatile double sink = 0.0;

double seconds_since(std::int64_t start) {
  return static_cast<double>(monotonic_ns() - start) / 1e9;
}

int run(std::uint64_t scale) {
  const std::uint64_t iterations = pulse_simplex_iterations / scale + 1;
  const std::uint64_t steps = pulse_chase_steps / scale + 1;
  SimplexStorage storage;
  SimplexState state = build_simplex_instance(storage);
  warm_up_simplex(state, simplex_warmup_iterations / scale + 1);
  const std::uint64_t element_count = gather_8mb_chase.element_count;
  std::vector<std::uint32_t> index(element_count);
  std::vector<double> value(element_count);
  fill_single_cycle(index.data(), element_count);
  fill_chase_values(value.data(), element_count);
  ChaseWalk walk = warm_up_walk(index.data(), value.data(), ChaseWalk{},
                                chase_warmup_steps(element_count, steps));
  int c = 0;
  while ((c = std::getchar()) != EOF) {
    if (c != '\n') continue;
    std::int64_t start = monotonic_ns();
    for (std::uint64_t i = 0; i < iterations; ++i) simplex_iteration(state);
    double seconds = seconds_since(start);
    std::printf("{\"kernel\":\"simplex\",\"per_s\":%.6g,\"seconds\":%.6f}\n",
                static_cast<double>(iterations) / seconds, seconds);
    start = monotonic_ns();
    walk = timed_walk(index.data(), value.data(), walk, steps);
    seconds = seconds_since(start);
    std::printf("{\"kernel\":\"gather_8mb\",\"per_s\":%.6g,\"seconds\":%.6f}\n",
                static_cast<double>(steps) / seconds, seconds);
    std::fflush(stdout);
  }
  sink = state.checksum + walk.sum;
  return 0;
}

}  // namespace
}  // namespace talvorin

int main(int argc, char** argv) {
  const auto scale = talvorin::number_option(argc, argv, "--scale", 1);
  if (!scale) {
    std::fputs("usage: kernel_pulse [--scale N]\n", stderr);
    return 2;
  }
  try {
    return talvorin::run(*scale);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kernel_pulse: %s\n", error.what());
    return 1;
  }
}
