#include "driver/program.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "driver/console_report.hpp"
#include "driver/json_line.hpp"
#include "driver/options.hpp"
#include "driver/power_throttling.hpp"
#include "driver/run.hpp"
#include "driver/warnings.hpp"
#include "probe/probe.hpp"

namespace talvorin {

namespace {

std::string measure_and_report(std::span<const char* const> args) {
  SystemInfo info = probe_system();
  const Options options = read_command_line(args, info);

  std::vector<RunResult> runs;
  runs.reserve(static_cast<std::size_t>(options.runs));
  for (std::int32_t i = 0; i < options.runs; ++i) runs.push_back(run_once(info));

  const RunSummary summary = summarize_runs(runs);
  Report report{info,
                runs[summary.peak],
                tier_for_score(runs[summary.peak].score),
                summary.score_min,
                summary.score_max,
                options.runs,
                {}};
  if (options.json) return format_json_line(report);
  report.warnings = build_warnings(info, report.peak);
  return format_console_report(report);
}

}  // namespace

int run_program(std::span<const char* const> args, std::FILE* out, std::FILE* err) {
  opt_out_of_power_throttling();
  // The report is built whole before anything is written, so a failure in
  // any run leaves stdout empty.
  std::string report;
  try {
    report = measure_and_report(args);
  } catch (const std::bad_alloc&) {
    std::fputs("talvorin: not enough memory for the benchmark's working arrays\n", err);
    return 1;
  } catch (const std::length_error&) {
    std::fputs("talvorin: not enough memory for the benchmark's working arrays\n", err);
    return 1;
  } catch (const std::system_error& e) {
    std::fprintf(err, "talvorin: could not start a worker thread: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "talvorin: %s\n", e.what());
    return 1;
  }
  // A report that could not be written (a full disk, a closed pipe) must not
  // look like success to the script that reads it.
  if (std::fputs(report.c_str(), out) < 0 || std::fflush(out) != 0) {
    std::fputs("talvorin: could not write the report to standard output\n", err);
    return 1;
  }
  return 0;
}

}  // namespace talvorin
