#pragma once

#include <cstdint>

#include "common/results.hpp"

// STREAM triad a[i] = b[i] + q * c[i] over three arrays of element_count
// doubles; threads below 2 mean one thread, reps timed passes (best kept).
StreamResult measure_stream(std::uint64_t element_count, std::int32_t threads, std::int32_t reps);
