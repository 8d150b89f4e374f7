#pragma once

#include <cstdint>

#include "common/results.hpp"

namespace talvorin {

// Fills index[0..element_count) with a random permutation that is one single
// cycle (Sattolo's shuffle), seeded from element_count so it is reproducible.
void fill_single_cycle(std::uint32_t* index, std::uint64_t element_count);

// value[i] = (i AND 255) * 0.0001 + 1.0: the doubles read along the walk.
void fill_chase_values(double* value, std::uint64_t element_count);

// Untimed steps before the clock starts: one full cycle through the smaller
// sets, a bounded slice of the largest.
std::uint64_t chase_warmup_steps(std::uint64_t element_count, std::uint64_t steps);

// Where a walk stands: the position reached and the sum of the values read.
struct ChaseWalk {
  std::uint32_t position = 0;
  double sum = 0.0;
};

// The walk before the clock starts: `steps` steps on from `walk`, each
// adding the value it reaches.
ChaseWalk warm_up_walk(const std::uint32_t* index, const double* value, ChaseWalk walk,
                       std::uint64_t steps);

// The walk between the clock reads: `steps` steps on from `walk`, each adding
// the value it reaches times 1.0000001, the product rounded first.
ChaseWalk timed_walk(const std::uint32_t* index, const double* value, ChaseWalk walk,
                     std::uint64_t steps);

// Dependent-load latency over a working set of element_count positions
// (12 bytes each); 1 <= element_count <= 2^32, steps >= 1. Builds the index
// and value arrays, walks chase_warmup_steps untimed, then times timed_walk.
LatencyResult measure_latency(std::uint64_t element_count, std::uint64_t steps);

}  // namespace talvorin
