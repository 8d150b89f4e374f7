#pragma once

#include <cstdint>

#include "common/results.hpp"

// Fills index[0..element_count) with a random permutation that is one single
// cycle (Sattolo's shuffle), seeded from element_count so it is reproducible.
void fill_single_cycle(std::uint32_t* index, std::uint64_t element_count);

// Dependent-load latency over a working set of element_count positions
// (12 bytes each); 1 <= element_count <= 2^32, steps >= 1.
LatencyResult measure_latency(std::uint64_t element_count, std::uint64_t steps);
