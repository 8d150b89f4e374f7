#include "report/warnings.hpp"

#include <string_view>

#include "report/text_format.hpp"

namespace talvorin {

namespace {

// "Balanced" as the Chinese editions of Windows name the plan, in UTF-8.
constexpr std::string_view balanced_zh = "\xE5\xB9\xB3\xE8\xA1\xA1";

}  // namespace

std::vector<std::string> build_warnings(const SystemInfo& info, const RunResult& peak) {
  std::vector<std::string> warnings;
  if (info.vbs == 2) warnings.emplace_back("Windows VBS=2");
  const std::string_view plan = info.power_plan;
  if (plan.find("Balanced") != std::string_view::npos ||
      plan.find(balanced_zh) != std::string_view::npos) {
    warnings.emplace_back("Balanced power plan");
  }
  if (info.memory_mts > 0 && info.memory_mts <= low_memory_clock_mts) {
    warnings.push_back("Low RAM clock (" + std::to_string(info.memory_mts) + " MHz)");
  }
  if (peak.stream_mt.gbs < low_bandwidth_gbs) {
    warnings.push_back(format_bounded(64, "Low memory BW (%.1f GB/s)", peak.stream_mt.gbs));
  }
  if (peak.gather_8mb.ns > high_gather_latency_ns) {
    warnings.push_back(format_bounded(64, "High 8MB latency (%.1f ns)", peak.gather_8mb.ns));
  }
  return warnings;
}

}  // namespace talvorin
