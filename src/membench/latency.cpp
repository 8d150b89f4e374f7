#include "membench/latency.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/prefetch.hpp"
#include "common/xorshift.hpp"

namespace talvorin {

void fill_single_cycle(std::uint32_t* index, std::uint64_t element_count) {
  for (std::uint64_t i = 0; i < element_count; ++i) index[i] = static_cast<std::uint32_t>(i);
  // Sattolo: j is always strictly below i, so the permutation is one cycle and
  // the walk visits every position before it returns.
  std::uint64_t state = element_count ^ 0x9E3779B97F4A7C15ULL;
  // Each swap target is drawn `lookahead` swaps early and prefetched, so that
  // far more random reads are in flight than the processor would start on its
  // own. Draws and swaps keep their order: the permutation is the plain one.
  constexpr std::uint64_t lookahead = 64;
  std::uint64_t target[lookahead];
  std::uint64_t drawn = element_count;  // every i >= drawn has its target
  for (std::uint64_t i = element_count; i-- > 1;) {
    while (drawn > 1 && drawn + lookahead > i + 1) {
      --drawn;
      const std::uint64_t j = next_xorshift64star(state) % drawn;
      target[drawn % lookahead] = j;
      prefetch(index + j);
    }
    std::swap(index[i], index[target[i % lookahead]]);
  }
}

void fill_chase_values(double* value, std::uint64_t element_count) {
  for (std::uint64_t i = 0; i < element_count; ++i) {
    value[i] = static_cast<double>(i & 255) * 0.0001 + 1.0;
  }
}

std::uint64_t chase_warmup_steps(std::uint64_t element_count, std::uint64_t steps) {
  return std::min(element_count, steps / 10);
}

ChaseWalk warm_up_walk(const std::uint32_t* index, const double* value, ChaseWalk walk,
                       std::uint64_t steps) {
  std::uint32_t c = walk.position;
  double sum = walk.sum;
  for (std::uint64_t s = 0; s < steps; ++s) {
    c = index[c];
    sum += value[c];
  }
  return ChaseWalk{c, sum};
}

ChaseWalk timed_walk(const std::uint32_t* index, const double* value, ChaseWalk walk,
                     std::uint64_t steps) {
  std::uint32_t c = walk.position;
  double sum = walk.sum;
  for (std::uint64_t s = 0; s < steps; ++s) {
    c = index[c];
    // The factor gives each timed step a product, rounded before it is
    // added: the checksum then tells the timed steps from warm-up steps, and
    // a build that fuses the multiply into the add (which the checksums
    // forbid) changes it. The multiply is off the chain of loads that each
    // step waits for, so it costs no time; the warm-up only has to bring the
    // lines in and adds plainly.
    sum += value[c] * 1.0000001;
  }
  return ChaseWalk{c, sum};
}

LatencyResult measure_latency(std::uint64_t element_count, std::uint64_t steps) {
  std::vector<std::uint32_t> index(element_count);
  fill_single_cycle(index.data(), element_count);
  std::vector<double> value(element_count);
  fill_chase_values(value.data(), element_count);

  ChaseWalk walk = warm_up_walk(index.data(), value.data(), ChaseWalk{},
                                chase_warmup_steps(element_count, steps));

  const std::int64_t t0 = monotonic_ns();
  walk = timed_walk(index.data(), value.data(), walk, steps);
  const std::int64_t t1 = monotonic_ns();

  const double seconds = static_cast<double>(t1 - t0) / 1e9;
  const double step_count = static_cast<double>(steps);
  return LatencyResult{
      seconds * 1e9 / step_count,
      step_count / 1e6 / seconds,
      static_cast<double>(walk.position) + walk.sum,
  };
}

}  // namespace talvorin
