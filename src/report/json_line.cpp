#include "report/json_line.hpp"

#include <cmath>
#include <variant>

#include "common/text.hpp"
#include "report/text_format.hpp"

namespace talvorin {

namespace {

void append_json_text(std::string& line, std::string_view text) {
  line += '"';
  line += escape_json_text(text);
  line += '"';
}

void append_json_value(std::string& line, const JsonValue& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    append_json_text(line, *text);
  } else if (const auto* texts = std::get_if<std::span<const std::string>>(&value)) {
    line += '[';
    for (const std::string& item : *texts) {
      if (&item != texts->data()) line += ',';
      append_json_text(line, item);
    }
    line += ']';
  } else if (const auto* integer = std::get_if<std::int32_t>(&value)) {
    append_format(line, "%d", *integer);
  } else if (const auto* number = std::get_if<double>(&value)) {
    // "%.1f" would print nan or inf, which strict parsers reject.
    if (std::isfinite(*number)) {
      append_format(line, "%.1f", *number);
    } else {
      line += "null";
    }
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    line += *flag ? "true" : "false";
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
    {"disturbed", [](const Report& r) -> JsonValue { return std::span(r.disturbed); }},
    {"format_version", [](const Report&) -> JsonValue { return json_format_version; }},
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
  constexpr const char* kinds[] = {"text", "integer", "decimal", "boolean", "list"};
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
