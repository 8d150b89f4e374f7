#include "driver/program.hpp"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/report_output.hpp"
#include "common/run_schedule.hpp"
#include "context/context.hpp"
#include "context/os_context.hpp"
#include "driver/notes.hpp"
#include "driver/options.hpp"
#include "driver/power_throttling.hpp"
#include "driver/run.hpp"
#include "driver/scoring.hpp"
#include "probe/probe.hpp"
#include "report/console_report.hpp"
#include "report/json_line.hpp"
#include "report/warnings.hpp"

namespace talvorin {

namespace {

// What a successful invocation prints: the report on stdout and, before it,
// notes (and in JSON mode the warnings) on stderr.
struct Output {
  std::string report;
  std::vector<std::string> stderr_lines;
};

Output measure_and_report(const Options& options) {
  SystemInfo info = probe_system();
  apply_given_facts(options.given, info);

  // A memory limit too tight for a run would end it by the kernel's
  // out-of-memory kill, without a word; say so before the first run instead.
  if (const std::optional<std::string> shortfall =
          memory_shortfall(os_context::memory_headroom(), run_memory_bytes)) {
    throw std::runtime_error(*shortfall);
  }

  std::vector<RunResult> runs;
  runs.reserve(static_cast<std::size_t>(options.runs));
  for (std::int32_t i = 0; i < options.runs; ++i) {
    runs.push_back(run_once(info.logical_cpus));
    require_known_checksums(runs.back());
  }

  const RunSummary summary = summarize_runs(runs);
  Report report{info,
                runs[summary.peak],
                tier_for_score(runs[summary.peak].score),
                summary.score_min,
                summary.score_max,
                options.runs,
                build_warnings(info, runs[summary.peak]),
                {}};
  Output output;
  for (Disturbance& found :
       find_disturbances(info.logical_cpus, report.peak, read_run_context(info.logical_cpus))) {
    report.disturbed.push_back(found.kind->name);
    output.stderr_lines.push_back(std::move(found.note));
  }
  if (std::optional<std::string> spread = runs_spread_note(runs)) {
    output.stderr_lines.push_back(std::move(*spread));
  }
  if (options.json) {
    // The JSON line carries no warnings; a fleet still needs them.
    for (const std::string& warning : report.warnings) {
      output.stderr_lines.push_back("talvorin: warning: " + warning);
    }
    output.report = format_json_line(report);
  } else {
    output.report = format_console_report(report);
  }
  return output;
}

// Notes and warnings are advice: a failure to write them is not the run's.
void write_lines(std::FILE* err, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(err, "%s\n", line.c_str());
}

int report_no_memory(std::FILE* err) {
  std::fputs("talvorin: not enough memory for the benchmark's working arrays\n", err);
  return 1;
}

}  // namespace

int run_program(std::span<const char* const> args, std::FILE* out, std::FILE* err) {
  os_output::fail_writes_instead_of_signals();
  if (const std::optional<std::string> answer = help_or_version(args)) {
    if (!os_output::write_whole(out, *answer)) {
      std::fputs("talvorin: could not write to standard output\n", err);
      return 1;
    }
    return 0;
  }
  const Options options = read_command_line(args);
  // Said before the runs, so that a mistyped option can be mended at once
  // rather than after seconds of measuring.
  for (const std::string_view arg : options.ignored) {
    std::fprintf(err, "%s\n", ignored_argument_note(arg).c_str());
  }
  opt_out_of_power_throttling();
  // The report is built whole before anything is written, so a failure in
  // any run leaves stdout empty.
  Output output;
  try {
    output = measure_and_report(options);
  } catch (const std::bad_alloc&) {
    return report_no_memory(err);
  } catch (const std::length_error&) {  // a vector asked for more than it can hold
    return report_no_memory(err);
  } catch (const std::system_error& e) {
    std::fprintf(err, "talvorin: could not start a worker thread: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "talvorin: %s\n", e.what());
    return 1;
  }
  // The notes and warnings describe the report, so they follow it only once
  // it is written: a report that reached nobody leaves the failure's line
  // alone on stderr. Where both streams lead to one place, a terminal, the
  // notes come first, as a reader there expects them.
  const bool notes_first = os_output::same_destination(out, err);
  if (notes_first) write_lines(err, output.stderr_lines);
  // A report that could not be written (a full disk, a closed pipe) must not
  // look like success to the script that reads it.
  if (!os_output::write_whole(out, output.report)) {
    std::fputs("talvorin: could not write the report to standard output\n", err);
    return 1;
  }
  if (!notes_first) write_lines(err, output.stderr_lines);
  return 0;
}

}  // namespace talvorin
