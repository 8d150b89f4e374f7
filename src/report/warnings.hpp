#pragma once

#include <string>
#include <vector>

#include "common/results.hpp"
#include "probe/probe.hpp"

namespace talvorin {

// Configuration and measurement warnings for the peak run, in a fixed order.
std::vector<std::string> build_warnings(const SystemInfo& info, const RunResult& peak);

}  // namespace talvorin
