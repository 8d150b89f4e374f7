#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "probe/probe.hpp"

// "[###.....]": width cells, value / full_scale of them filled (rounded half
// away from zero); negative and NaN values fill none, values above full scale all.
std::string make_bar(double value, int width, double full_scale);

// "16T, 32GB", with the performance/efficiency split on hybrid processors.
std::string platform_text(const SystemInfo& info);

// The whole console report, line feeds included.
std::string format_console_report(const SystemInfo& info, const RunResult& peak, const char* tier,
                                  double score_min, double score_max, std::int32_t runs,
                                  const std::vector<std::string>& warnings);
