#include "report/json_line.hpp"

#include <cmath>
#include <variant>

#include "report/text_format.hpp"

namespace talvorin {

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

namespace {

void append_json_value(std::string& line, const JsonValue& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    line += '"';
    line += escape_json_text(*text);
    line += '"';
  } else if (const auto* integer = std::get_if<std::int32_t>(&value)) {
    append_format(line, "%d", *integer);
  } else if (const auto* number = std::get_if<double>(&value)) {
    // "%.1f" would print nan or inf, which strict parsers reject.
    if (std::isfinite(*number)) {
      append_format(line, "%.1f", *number);
    } else {
      line += "null";
    }
  } else {
    line += std::get<bool>(value) ? "true" : "false";
  }
}

// Each name stands beside its value, in the order of the line.
constexpr JsonLineMember members[] = {
    {"cpu", [](const Report& r) -> JsonValue { return std::string_view(r.system.cpu); }},
    {"logical_cpus", [](const Report& r) -> JsonValue { return r.system.logical_cpus; }},
    {"mem_gb", [](const Report& r) -> JsonValue { return r.system.mem_gb; }},
    {"is_vm", [](const Report& r) -> JsonValue { return r.system.is_vm; }},
    {"score", [](const Report& r) -> JsonValue { return r.peak.score; }},
    {"tier", [](const Report& r) -> JsonValue { return std::string_view(r.tier); }},
    {"runs", [](const Report& r) -> JsonValue { return r.runs; }},
    {"score_min", [](const Report& r) -> JsonValue { return r.score_min; }},
    {"score_max", [](const Report& r) -> JsonValue { return r.score_max; }},
    {"simplex_kips", [](const Report& r) -> JsonValue { return r.peak.simplex.kips; }},
    {"simplex_score", [](const Report& r) -> JsonValue { return r.peak.simplex_score; }},
    {"gather_8mb_mlups", [](const Report& r) -> JsonValue { return r.peak.gather_8mb.mlups; }},
    {"gather_8mb_ns", [](const Report& r) -> JsonValue { return r.peak.gather_8mb.ns; }},
    {"gather_score", [](const Report& r) -> JsonValue { return r.peak.gather_score; }},
    {"stream_mt_gbs", [](const Report& r) -> JsonValue { return r.peak.stream_mt.gbs; }},
    {"stream_best_threads",
     [](const Report& r) -> JsonValue { return r.peak.stream_best_threads; }},
    {"stream_1t_gbs", [](const Report& r) -> JsonValue { return r.peak.stream_1t.gbs; }},
    {"stream_score", [](const Report& r) -> JsonValue { return r.peak.stream_score; }},
    {"l2_ns", [](const Report& r) -> JsonValue { return r.peak.l2.ns; }},
    {"dram_ns", [](const Report& r) -> JsonValue { return r.peak.dram.ns; }},
};

// The first rows read the machine's facts alone; the others, the runs.
constexpr std::size_t machine_member_count = 4;
static_assert(std::string_view(members[machine_member_count - 1].name) == "is_vm");

void append_members(std::string& line, std::span<const JsonLineMember> rows, const Report& report) {
  for (const JsonLineMember& member : rows) {
    if (&member != rows.data()) line += ',';
    line += '"';
    line += member.name;
    line += "\":";
    append_json_value(line, member.value(report));
  }
}

}  // namespace

std::span<const JsonLineMember> json_line_members() { return members; }

std::string format_machine_members(const SystemInfo& system) {
  Report report;
  report.system = system;
  std::string text;
  append_members(text, std::span(members).first(machine_member_count), report);
  return text;
}

const char* json_value_kind(const JsonLineMember& member) {
  constexpr const char* kinds[] = {"text", "integer", "decimal", "boolean"};
  static_assert(std::size(kinds) == std::variant_size_v<JsonValue>);
  return kinds[member.value(Report{}).index()];
}

std::string format_json_line(const Report& report) {
  std::string line = "{";
  append_members(line, members, report);
  line += "}\n";
  return line;
}

}  // namespace talvorin
