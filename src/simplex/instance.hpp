#pragma once

#include <cstdint>

#include "common/results.hpp"

// Builds the fixed synthetic LP instance, runs 5,000 untimed iterations and
// then `iterations` timed ones.
SimplexResult measure_simplex(std::uint64_t iterations);
