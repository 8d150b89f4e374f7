#include "report_checks.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <regex>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/read_file.hpp"
#include "common/results.hpp"
#include "common/run_schedule.hpp"
#include "driver/notes.hpp"
#include "driver/scoring.hpp"
#include "probe/linux_files.hpp"
#include "report/console_report.hpp"
#include "report/json_line.hpp"
#include "report/text_format.hpp"
#include "report/warnings.hpp"
#include "support/json_members.hpp"

namespace {

// Every figure of a report is printed with one decimal, so it may differ from
// the value behind it by up to half a unit in that place.
constexpr double half_unit = 0.05;

// Room for any line of the report, for talvorin::format_bounded.
constexpr std::size_t line_room = 512;

// The run that the printed figures stand for, every measurement moved by
// `offset`, scored by the program's own rule.
talvorin::RunResult scored(const ReportFigures& f, double offset) {
  talvorin::RunResult run;
  run.simplex.kips = f.simplex_kips + offset;
  run.gather_8mb.mlups = f.gather_8mb_mlups + offset;
  run.stream_mt.gbs = f.stream_mt_gbs + offset;
  talvorin::score_run(run);
  return run;
}

// A printed sub-score lies within half a unit of the score of a measurement
// that itself lies within half a unit of the printed one; scores grow with
// their measurement.
void expect_sub_score_fits(const char* name, double printed, double low, double high) {
  EXPECT_GE(printed, low - half_unit) << name;
  EXPECT_LE(printed, high + half_unit) << name;
}

// The report's bar for a printed sub-score, as the program draws it for a
// value within half a unit of it; near a cell boundary either count may show.
bool bar_fits(const std::string& bar, double printed_score) {
  using talvorin::bar_cells;
  using talvorin::bar_full_scale;
  return bar == talvorin::make_bar(printed_score - half_unit, bar_cells, bar_full_scale) ||
         bar == talvorin::make_bar(printed_score + half_unit, bar_cells, bar_full_scale);
}

void check_figures(const ReportFigures& f, const Expected& expected) {
  SCOPED_TRACE("figures");
  EXPECT_GE(f.logical_cpus, 1);
  EXPECT_EQ(f.runs, expected.runs);
  EXPECT_EQ(f.is_vm, expected.is_vm);
  // A processor whose /proc/cpuinfo names it must not be reported as unknown.
  const std::optional<std::string> cpuinfo =
      talvorin::read_file_bounded("/proc/cpuinfo", talvorin::kernel_file_limit).content;
  if (cpuinfo && !talvorin::model_name_from_cpuinfo(*cpuinfo).empty()) {
    EXPECT_NE(f.cpu, "Unknown CPU");
  }

  const talvorin::RunResult low = scored(f, -half_unit);
  const talvorin::RunResult high = scored(f, half_unit);
  expect_sub_score_fits("simplex", f.simplex_score, low.simplex_score, high.simplex_score);
  expect_sub_score_fits("gather", f.gather_score, low.gather_score, high.gather_score);
  expect_sub_score_fits("stream", f.stream_score, low.stream_score, high.stream_score);
  EXPECT_NEAR(f.gather_8mb_ns * f.gather_8mb_mlups, 1000.0,
              1000.0 * (half_unit / f.gather_8mb_ns + half_unit / f.gather_8mb_mlups) + 1e-6);

  // The composite grows with every sub-score, so the printed sub-scores bound it.
  const double score_low = talvorin::composite_score(
      f.gather_score - half_unit, f.simplex_score - half_unit, f.stream_score - half_unit);
  const double score_high = talvorin::composite_score(
      f.gather_score + half_unit, f.simplex_score + half_unit, f.stream_score + half_unit);
  EXPECT_GE(f.score, score_low - half_unit);
  EXPECT_LE(f.score, score_high + half_unit);
  EXPECT_TRUE(f.tier == talvorin::tier_for_score(f.score - half_unit) ||
              f.tier == talvorin::tier_for_score(f.score + half_unit))
      << f.tier << " for " << f.score;

  // The peak is the best run: its score is the maximum of the range.
  EXPECT_LE(f.score_min, f.score_max);
  EXPECT_EQ(talvorin::format_bounded(line_room, "%.1f", f.score),
            talvorin::format_bounded(line_room, "%.1f", f.score_max));
  if (f.runs == 1) {
    EXPECT_EQ(talvorin::format_bounded(line_room, "%.1f", f.score),
              talvorin::format_bounded(line_room, "%.1f", f.score_min));
  }

  // The multi-thread figure is the best of the single-thread pass and the sweep.
  std::vector<std::int32_t> allowed = talvorin::sweep_thread_counts(f.logical_cpus);
  allowed.push_back(1);
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), f.stream_best_threads), allowed.end())
      << f.stream_best_threads << " threads on " << f.logical_cpus << " processors";
  EXPECT_GE(f.stream_mt_gbs, f.stream_1t_gbs);
  if (f.stream_best_threads == 1) {
    EXPECT_EQ(f.stream_mt_gbs, f.stream_1t_gbs);
  }

  for (const double measured : {f.simplex_kips, f.gather_8mb_mlups, f.gather_8mb_ns,
                                f.stream_mt_gbs, f.stream_1t_gbs, f.l2_ns, f.dram_ns}) {
    EXPECT_GT(measured, 0.0);
  }
}

// The warnings the printed figures call for, in order; a figure printed right
// at a threshold may or may not have caused its warning.
void check_warnings(const std::vector<std::string>& actual, const ReportFigures& f,
                    const Expected& expected) {
  struct Wanted {
    std::string text;
    bool optional;
  };
  std::vector<Wanted> wanted;
  for (const std::string& text : expected.launcher_warnings) wanted.push_back({text, false});
  const std::string gbs = talvorin::format_bounded(line_room, "%.1f", f.stream_mt_gbs);
  if (f.stream_mt_gbs <= talvorin::low_bandwidth_gbs) {
    wanted.push_back(
        {"Low memory BW (" + gbs + " GB/s)",
         gbs == talvorin::format_bounded(line_room, "%.1f", talvorin::low_bandwidth_gbs)});
  }
  const std::string ns = talvorin::format_bounded(line_room, "%.1f", f.gather_8mb_ns);
  if (f.gather_8mb_ns >= talvorin::high_gather_latency_ns) {
    wanted.push_back(
        {"High 8MB latency (" + ns + " ns)",
         ns == talvorin::format_bounded(line_room, "%.1f", talvorin::high_gather_latency_ns)});
  }

  std::size_t next = 0;
  for (const Wanted& w : wanted) {
    if (next < actual.size() && actual[next] == w.text) {
      ++next;
    } else {
      EXPECT_TRUE(w.optional) << "missing warning: " << w.text;
    }
  }
  EXPECT_EQ(next, actual.size()) << "unexpected warning: "
                                 << (next < actual.size() ? actual[next] : "");
}

void check_warning_line(const std::string& line, const ReportFigures& f, const Expected& expected) {
  SCOPED_TRACE(line);
  const std::string prefix = "Warn  : ";
  ASSERT_EQ(line.substr(0, prefix.size()), prefix);
  const std::string list = line.substr(prefix.size());

  std::vector<std::string> actual;
  if (list != "OK") {
    std::size_t start = 0;
    for (std::size_t sep; (sep = list.find(" ; ", start)) != std::string::npos; start = sep + 3) {
      actual.push_back(list.substr(start, sep - start));
    }
    actual.push_back(list.substr(start));
  }
  check_warnings(actual, f, expected);
}

// In JSON mode the warnings come on stderr, one line each.
void check_stderr_warnings(const Finished& run, const ReportFigures& f, const Expected& expected) {
  SCOPED_TRACE(run.err);
  std::vector<std::string> actual;
  for (const std::string& line : lines_starting_with(run.err, warning_prefix)) {
    actual.push_back(line.substr(warning_prefix.size()));
  }
  check_warnings(actual, f, expected);
}

double number(const std::ssub_match& text) { return std::stod(text.str()); }

std::int32_t integer(const std::ssub_match& text) { return std::stoi(text.str()); }

// The text a JSON value of each member type may have.
std::string value_pattern(std::string ReportFigures::*) {
  return R"("(?:[^"\\\x00-\x1f]|\\["\\])*")";
}
std::string value_pattern(std::int32_t ReportFigures::*) { return R"(-?\d+)"; }
std::string value_pattern(double ReportFigures::*) { return R"(-?\d+\.\d)"; }
std::string value_pattern(bool ReportFigures::*) { return "(?:true|false)"; }
std::string value_pattern(std::vector<std::string> ReportFigures::*) {
  return R"(\[(?:"[a-z_]+"(?:,"[a-z_]+")*)?\])";
}

// Each kind the line names as disturbing it has its note on stderr, and each
// note of a kind is named.
void check_disturbed(const Finished& run, const std::vector<std::string>& disturbed) {
  SCOPED_TRACE(run.err);
  for (const talvorin::DisturbanceKind* kind : talvorin::run_disturbance_kinds) {
    const bool noted =
        !lines_starting_with(run.err, std::string("talvorin: note: ") + kind->note_start).empty();
    const bool named = std::find(disturbed.begin(), disturbed.end(), kind->name) != disturbed.end();
    EXPECT_EQ(named, noted) << kind->name;
  }
  for (const std::string& name : disturbed) {
    EXPECT_EQ(std::count(disturbed.begin(), disturbed.end(), name), 1) << name;
  }
}

// Stderr holds the expected notes on ignored arguments first, then nothing
// but a busy note, which a shared machine's neighbours may cause at any time,
// and in JSON mode the warnings.
void check_finished_cleanly(const Finished& run, const Expected& expected, bool json) {
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_status, 0);
  std::vector<std::string> lines = split_lines(run.err);
  const auto ignored =
      static_cast<std::ptrdiff_t>(std::min(lines.size(), expected.ignored_argument_notes.size()));
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + ignored),
            expected.ignored_argument_notes);
  lines.erase(lines.begin(), lines.begin() + ignored);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with(busy_note_prefix) || is_runs_spread_note(line) ||
                (json && line.starts_with(warning_prefix)))
        << line;
  }
  EXPECT_TRUE(run.err.empty() || run.err.back() == '\n') << run.err;
  ASSERT_FALSE(run.out.empty());
  ASSERT_EQ(run.out.back(), '\n');
}

}  // namespace

bool cpu_reports_hypervisor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("flags")) return (line + " ").find(" hypervisor ") != std::string::npos;
  }
  return false;
}

void check_console_report(const Finished& run, const Expected& expected) {
  ASSERT_NO_FATAL_FAILURE(check_finished_cleanly(run, expected, false));
  SCOPED_TRACE(run.out);
  const std::vector<std::string> lines = split_lines(run.out);
  const std::size_t range_lines = expected.runs > 1 ? 1 : 0;
  ASSERT_EQ(lines.size(), 9 + range_lines);
  ReportFigures f;
  std::smatch m;

  const std::regex banner(
      R"(TALVORIN \| Score: (\d+\.\d) \[([SABCD])\] \| (.*) \((\d+)T(?: \(\d+P\+\d+E\))?(?:, \d+GB)?\)( \[VM\])?)");
  ASSERT_TRUE(std::regex_match(lines[0], m, banner)) << lines[0];
  f.score = number(m[1]);
  f.tier = m[2];
  f.cpu = m[3];
  f.logical_cpus = integer(m[4]);
  f.is_vm = m[5].matched;

  const std::string rule(72, '-');
  EXPECT_EQ(lines[1], rule);
  EXPECT_EQ(lines[2],
            "Metric" + std::string(13, ' ') + "Value" + std::string(21, ' ') + "Score  Bar");
  EXPECT_EQ(lines[6], rule);

  // A metric row: label, value text and sub-score in their columns, then the
  // bar; the value text's own format is checked by the caller.
  struct Row {
    std::string label;
    std::string value;
    double score = 0;
  };
  const auto check_row = [](const std::string& line, Row& parsed) {
    SCOPED_TRACE(line);
    std::smatch r;
    ASSERT_TRUE(std::regex_match(line, r, std::regex(R"((.{18}) (.*\S) +(-?\d+\.\d)  (\S+))")));
    parsed.label = r[1].str().substr(0, r[1].str().find_last_not_of(' ') + 1);
    parsed.value = r[2];
    parsed.score = number(r[3]);
    EXPECT_EQ(line,
              talvorin::format_bounded(line_room, "%-18s %-24s %6.1f  %s", parsed.label.c_str(),
                                       parsed.value.c_str(), parsed.score, r[4].str().c_str()));
    EXPECT_TRUE(bar_fits(r[4], parsed.score)) << r[4] << " for " << parsed.score;
  };
  Row row;

  ASSERT_NO_FATAL_FAILURE(check_row(lines[3], row));
  EXPECT_EQ(row.label, "Simplex  (1T)");
  ASSERT_TRUE(std::regex_match(row.value, m, std::regex(R"( *(\d+\.\d) k-iter/s)"))) << row.value;
  f.simplex_kips = number(m[1]);
  f.simplex_score = row.score;
  EXPECT_EQ(row.value, talvorin::format_bounded(line_room, "%5.1f k-iter/s", f.simplex_kips));

  ASSERT_NO_FATAL_FAILURE(check_row(lines[4], row));
  EXPECT_EQ(row.label, "Gather   (8MB)");
  ASSERT_TRUE(std::regex_match(row.value, m, std::regex(R"( *(\d+\.\d) M/s \((\d+\.\d) ns\))")))
      << row.value;
  f.gather_8mb_mlups = number(m[1]);
  f.gather_8mb_ns = number(m[2]);
  f.gather_score = row.score;
  EXPECT_EQ(row.value, talvorin::format_bounded(line_room, "%5.1f M/s (%.1f ns)",
                                                f.gather_8mb_mlups, f.gather_8mb_ns));

  ASSERT_NO_FATAL_FAILURE(check_row(lines[5], row));
  ASSERT_TRUE(std::regex_match(row.label, m, std::regex(R"(STREAM   \((\d+)T\))"))) << row.label;
  f.stream_best_threads = integer(m[1]);
  ASSERT_TRUE(std::regex_match(row.value, m, std::regex(R"( *(\d+\.\d) GB/s)"))) << row.value;
  f.stream_mt_gbs = number(m[1]);
  f.stream_score = row.score;
  EXPECT_EQ(row.value, talvorin::format_bounded(line_room, "%5.1f GB/s", f.stream_mt_gbs));

  const std::regex detail(
      R"(Detail: L2 (\d+\.\d)ns \| L3 (\d+\.\d)ns \| DRAM (\d+\.\d)ns \| STREAM 1T (\d+\.\d) GB/s)");
  ASSERT_TRUE(std::regex_match(lines[7], m, detail)) << lines[7];
  f.l2_ns = number(m[1]);
  EXPECT_EQ(m[2], talvorin::format_bounded(line_room, "%.1f", f.gather_8mb_ns));
  f.dram_ns = number(m[3]);
  f.stream_1t_gbs = number(m[4]);

  f.score_min = f.score;
  f.score_max = f.score;
  if (range_lines == 1) {
    const std::regex range(R"(Range : (\d+\.\d)-(\d+\.\d) \((\d+) runs, peak reported\))");
    ASSERT_TRUE(std::regex_match(lines[8], m, range)) << lines[8];
    f.score_min = number(m[1]);
    f.score_max = number(m[2]);
    f.runs = integer(m[3]);
  }
  check_figures(f, expected);
  check_warning_line(lines.back(), f, expected);
}

void check_json_line(const Finished& run, const Expected& expected) {
  ASSERT_NO_FATAL_FAILURE(check_finished_cleanly(run, expected, true));
  SCOPED_TRACE(run.out);
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  const std::string line = run.out.substr(0, run.out.size() - 1);

  // The raw text: no blanks outside the values, numbers as %d or %.1f, and
  // strings with only the two escapes the program writes.
  std::string pattern = "\\{";
  for (const MemberField& member : json_members()) {
    if (pattern.size() > 2) pattern += ',';
    pattern += std::string("\"") + member.name + "\":";
    pattern += std::visit([](auto field) { return value_pattern(field); }, member.field);
  }
  pattern += "\\}";
  EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << pattern;

  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(line);
  ASSERT_TRUE(json.is_object());
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  std::vector<std::string> wanted_keys;
  for (const MemberField& member : json_members()) wanted_keys.push_back(member.name);
  ASSERT_EQ(keys, wanted_keys);

  EXPECT_TRUE(json["cpu"].is_string());
  EXPECT_TRUE(json["is_vm"].is_boolean());
  EXPECT_GT(json["mem_gb"].get<double>(), 0.0);

  ReportFigures f;
  for (const MemberField& member : json_members()) {
    std::visit(
        [&](auto field) {
          f.*field = json.at(member.name).get<std::remove_reference_t<decltype(f.*field)>>();
        },
        member.field);
  }
  check_figures(f, expected);
  EXPECT_EQ(f.format_version, talvorin::json_format_version);
  check_disturbed(run, f.disturbed);
  check_stderr_warnings(run, f, expected);
}
