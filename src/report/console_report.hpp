#pragma once

#include <string>

#include "probe/probe.hpp"
#include "report/report.hpp"

namespace talvorin {

// The report's bars: this many cells, full at a sub-score of bar_full_scale.
inline constexpr int bar_cells = 20;
inline constexpr double bar_full_scale = 250;

// "[###.....]": width cells, value / full_scale of them filled (rounded half
// away from zero); negative and NaN values fill none, values above full scale all.
std::string make_bar(double value, int width, double full_scale);

// "16T, 32GB", with the performance/efficiency split on hybrid processors.
std::string machine_summary(const SystemInfo& info);

// The whole console report, line feeds included.
std::string format_console_report(const Report& report);

}  // namespace talvorin
