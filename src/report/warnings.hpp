#pragma once

#include <string>
#include <vector>

#include "common/results.hpp"
#include "probe/probe.hpp"

namespace talvorin {

// At or below this memory data rate, in MT/s as firmware reports it (the
// figure --ram-mhz takes), the report warns of a low RAM clock.
inline constexpr int low_memory_clock_mts = 2400;
// Below this best bandwidth, in GB/s, the report warns of low memory bandwidth.
inline constexpr double low_bandwidth_gbs = 35;
// Above this 8 MB latency, in ns, it warns of high latency.
inline constexpr double high_gather_latency_ns = 15;

// Configuration and measurement warnings for the peak run, in a fixed order.
std::vector<std::string> build_warnings(const SystemInfo& info, const RunResult& peak);

}  // namespace talvorin
