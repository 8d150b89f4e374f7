#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "report/json_line.hpp"

// A report's figures as printed, one field for each member of the JSON line.
struct ReportFigures {
  std::string cpu;
  std::int32_t logical_cpus = 0;
  double mem_gb = 0;
  bool is_vm = false;
  double score = 0;
  std::string tier;
  std::int32_t runs = 1;
  double score_min = 0;
  double score_max = 0;
  double simplex_kips = 0;
  double simplex_score = 0;
  double gather_8mb_mlups = 0;
  double gather_8mb_ns = 0;
  double gather_score = 0;
  double stream_mt_gbs = 0;
  std::int32_t stream_best_threads = 0;
  double stream_1t_gbs = 0;
  double stream_score = 0;
  double l2_ns = 0;
  double dram_ns = 0;
  std::vector<std::string> disturbed;
  std::int32_t format_version = 0;
};

// A field of ReportFigures. Its type is the member's, in the order of the
// product's talvorin::JsonValue: text, a whole number, a number with one
// decimal, a boolean, or a list of texts.
using FigureField = std::variant<std::string ReportFigures::*, std::int32_t ReportFigures::*,
                                 double ReportFigures::*, bool ReportFigures::*,
                                 std::vector<std::string> ReportFigures::*>;

// The field that holds each member of the JSON line, in the line's order.
// The names are the product's (talvorin::json_line_members()); the JSON line's
// unit test checks that each field has its member's kind.
inline const FigureField json_member_fields[] = {
    &ReportFigures::cpu,           &ReportFigures::logical_cpus,
    &ReportFigures::mem_gb,        &ReportFigures::is_vm,
    &ReportFigures::score,         &ReportFigures::tier,
    &ReportFigures::runs,          &ReportFigures::score_min,
    &ReportFigures::score_max,     &ReportFigures::simplex_kips,
    &ReportFigures::simplex_score, &ReportFigures::gather_8mb_mlups,
    &ReportFigures::gather_8mb_ns, &ReportFigures::gather_score,
    &ReportFigures::stream_mt_gbs, &ReportFigures::stream_best_threads,
    &ReportFigures::stream_1t_gbs, &ReportFigures::stream_score,
    &ReportFigures::l2_ns,         &ReportFigures::dram_ns,
    &ReportFigures::disturbed,     &ReportFigures::format_version,
};

// A member of the JSON line and the field that holds it.
struct MemberField {
  const char* name;
  FigureField field;
};

// The members of the JSON line beside their fields, in the line's order; a
// member without a field, or a field too many, fails the test that asks.
inline std::vector<MemberField> json_members() {
  const std::span<const talvorin::JsonLineMember> members = talvorin::json_line_members();
  if (members.size() != std::size(json_member_fields)) {
    throw std::logic_error("json_member_fields and the JSON line's members differ in number");
  }
  std::vector<MemberField> zipped;
  for (std::size_t i = 0; i < members.size(); ++i) {
    zipped.push_back({members[i].name, json_member_fields[i]});
  }
  return zipped;
}
