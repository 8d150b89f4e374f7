#include "driver/json_line.hpp"

#include "driver/text_format.hpp"

std::string escape_json_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (static_cast<unsigned char>(c) >= 32) escaped += c;
  }
  return escaped;
}

std::string format_json_line(const SystemInfo& info, const RunResult& peak, const char* tier,
                             double score_min, double score_max, std::int32_t runs) {
  std::string line;
  append_format(
      line,
      "{\"cpu\":\"%s\",\"logical_cpus\":%d,\"mem_gb\":%.1f,\"is_vm\":%s,\"score\":%.1f,"
      "\"tier\":\"%s\",\"runs\":%d,\"score_min\":%.1f,\"score_max\":%.1f,"
      "\"simplex_kips\":%.1f,\"simplex_score\":%.1f,\"gather_8mb_mlups\":%.1f,"
      "\"gather_8mb_ns\":%.1f,\"gather_score\":%.1f,\"stream_mt_gbs\":%.1f,"
      "\"stream_best_threads\":%d,\"stream_1t_gbs\":%.1f,\"stream_score\":%.1f,"
      "\"l2_ns\":%.1f,\"dram_ns\":%.1f}\n",
      escape_json_text(info.cpu).c_str(), info.logical_cpus, info.mem_gb,
      info.is_vm ? "true" : "false", peak.score, tier, runs, score_min, score_max,
      peak.simplex.kips, peak.simplex_score, peak.gather_8mb.mlups, peak.gather_8mb.ns,
      peak.gather_score, peak.stream_mt.gbs, peak.stream_best_threads, peak.stream_1t.gbs,
      peak.stream_score, peak.l2.ns, peak.dram.ns);
  return line;
}
