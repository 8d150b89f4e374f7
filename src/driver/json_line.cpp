#include "driver/json_line.hpp"

#include "driver/text_format.hpp"

namespace {

struct Utf8Unit {
  std::size_t length;
  bool well_formed;
};

// The character at the start of a non-empty `text`. An ill-formed one is its
// longest start that could still have become a character (at least one byte),
// so that each is replaced by one U+FFFD, as Unicode recommends and as strict
// decoders do.
Utf8Unit next_utf8_unit(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  // The second byte's range excludes overlong forms, surrogates and code
  // points beyond U+10FFFF; later bytes are plain continuation bytes.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

}  // namespace

std::string escape_json_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Unit unit = next_utf8_unit(text.substr(i));
    if (!unit.well_formed) {
      escaped += "\xEF\xBF\xBD";
    } else if (unit.length > 1) {
      escaped += text.substr(i, unit.length);
    } else {
      const char c = text[i];
      if (c == '"' || c == '\\') escaped += '\\';
      if (static_cast<unsigned char>(c) >= 32) escaped += c;
    }
    i += unit.length;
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
