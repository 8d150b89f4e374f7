#include "report/console_report.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/text.hpp"
#include "report/text_format.hpp"

namespace talvorin {

std::string make_bar(double value, int width, double full_scale) {
  const double v = value < 0 ? 0.0 : value;
  const double m = std::min(v, full_scale);
  const int filled = std::isnan(m) ? 0 : static_cast<int>(std::lround(m / full_scale * width));
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  bar += ']';
  return bar;
}

std::string machine_summary(const SystemInfo& info) {
  const bool hybrid = info.p_cores > 0 && info.e_cores > 0;
  if (hybrid && info.mem_gb > 0) {
    return format_bounded(64, "%dT (%dP+%dE), %.0fGB", info.logical_cpus, info.p_cores,
                          info.e_cores, info.mem_gb);
  }
  if (hybrid) {
    return format_bounded(64, "%dT (%dP+%dE)", info.logical_cpus, info.p_cores, info.e_cores);
  }
  if (info.mem_gb > 0) return format_bounded(64, "%dT, %.0fGB", info.logical_cpus, info.mem_gb);
  return format_bounded(64, "%dT", info.logical_cpus);
}

std::string format_console_report(const Report& report) {
  const SystemInfo& info = report.system;
  const RunResult& peak = report.peak;
  const std::string rule = std::string(72, '-') + "\n";

  const std::string simplex_value = format_bounded(32, "%5.1f k-iter/s", peak.simplex.kips);
  const std::string gather_value =
      format_bounded(32, "%5.1f M/s (%.1f ns)", peak.gather_8mb.mlups, peak.gather_8mb.ns);
  const std::string stream_value = format_bounded(32, "%5.1f GB/s", peak.stream_mt.gbs);
  const std::string stream_label = format_bounded(24, "STREAM   (%dT)", peak.stream_best_threads);

  std::string out;
  append_format(out, "TALVORIN | Score: %.1f [%s] | %s (%s)%s\n", peak.score, report.tier.c_str(),
                printable_text(info.cpu).c_str(), machine_summary(info).c_str(),
                info.is_vm ? " [VM]" : "");
  out += rule;
  append_format(out, "%-18s %-24s %6s  %s\n", "Metric", "Value", "Score", "Bar");
  const auto row = [&](const char* label, const std::string& value, double sub_score) {
    append_format(out, "%-18s %-24s %6.1f  %s\n", label, value.c_str(), sub_score,
                  make_bar(sub_score, bar_cells, bar_full_scale).c_str());
  };
  row("Simplex  (1T)", simplex_value, peak.simplex_score);
  row("Gather   (8MB)", gather_value, peak.gather_score);
  row(stream_label.c_str(), stream_value, peak.stream_score);
  out += rule;
  append_format(out, "Detail: L2 %.1fns | L3 %.1fns | DRAM %.1fns | STREAM 1T %.1f GB/s\n",
                peak.l2.ns, peak.gather_8mb.ns, peak.dram.ns, peak.stream_1t.gbs);
  if (report.runs > 1) {
    append_format(out, "Range : %.1f-%.1f (%d runs, peak reported)\n", report.score_min,
                  report.score_max, report.runs);
  }
  const std::vector<std::string>& warnings = report.warnings;
  if (warnings.empty()) {
    out += "Warn  : OK\n";
  } else {
    out += "Warn  : ";
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      if (i > 0) out += " ; ";
      out += warnings[i];
    }
    out += "\n";
  }
  return out;
}

}  // namespace talvorin
