#pragma once

#include <cstdint>
#include <string>
#include <variant>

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
};

// A member of the JSON line and the field that holds it. The field's type is
// the member's: text, a whole number, a number with one decimal, or a boolean.
struct JsonMember {
  const char* name;
  std::variant<std::string ReportFigures::*, std::int32_t ReportFigures::*, double ReportFigures::*,
               bool ReportFigures::*>
      field;
};

// The members of the JSON line, in the order the program writes them.
inline const JsonMember json_members[] = {
    {"cpu", &ReportFigures::cpu},
    {"logical_cpus", &ReportFigures::logical_cpus},
    {"mem_gb", &ReportFigures::mem_gb},
    {"is_vm", &ReportFigures::is_vm},
    {"score", &ReportFigures::score},
    {"tier", &ReportFigures::tier},
    {"runs", &ReportFigures::runs},
    {"score_min", &ReportFigures::score_min},
    {"score_max", &ReportFigures::score_max},
    {"simplex_kips", &ReportFigures::simplex_kips},
    {"simplex_score", &ReportFigures::simplex_score},
    {"gather_8mb_mlups", &ReportFigures::gather_8mb_mlups},
    {"gather_8mb_ns", &ReportFigures::gather_8mb_ns},
    {"gather_score", &ReportFigures::gather_score},
    {"stream_mt_gbs", &ReportFigures::stream_mt_gbs},
    {"stream_best_threads", &ReportFigures::stream_best_threads},
    {"stream_1t_gbs", &ReportFigures::stream_1t_gbs},
    {"stream_score", &ReportFigures::stream_score},
    {"l2_ns", &ReportFigures::l2_ns},
    {"dram_ns", &ReportFigures::dram_ns},
};
