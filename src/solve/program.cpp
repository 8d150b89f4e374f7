#include "solve/program.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/report_output.hpp"
#include "solve/command.hpp"
#include "solve/copies.hpp"
#include "solve/measure.hpp"
#include "solve/solve_options.hpp"
#include "solve/solve_report.hpp"
#include "solve/solvers.hpp"

namespace talvorin {

namespace {
// 0 when every instance succeeded; otherwise the highest that applies: 2 an
// objective check failed, 3 an instance failed, 4 one timed out.
int exit_status_of(const std::vector<InstanceFigures>& instances) {
  int status = 0;
  for (const InstanceFigures& figures : instances) {
    switch (figures.outcome) {
      case InstanceOutcome::ok:
        break;
      case InstanceOutcome::wrong:
        status = std::max(status, 2);
        break;
      case InstanceOutcome::failed:
        status = std::max(status, 3);
        break;
      case InstanceOutcome::timed_out:
        status = std::max(status, 4);
        break;
    }
  }
  return status;
}

struct Output {
  std::string report;
  int status = 0;
  int signal = 0;  // the ending signal that stopped the run, or 0
};

Output measure_and_report(const SolveOptions& options, std::FILE* err) {
  SolveReport report;
  report.system = probe_system();
  report.repeat = options.repeat;
  report.copies = options.jobs == 0 ? allowed_processor_count() : options.jobs;
  if (!options.command.empty()) {
    if (report.copies > 1) {
      throw std::runtime_error("--jobs runs a library's solves, not a --command");
    }
    report.solver = "command";
    report.command = options.command;
  } else {
    report.solver = options.solver->label;
    report.solver_version = options.solver->version();
    report.method = method_name(options.method);
  }
  const std::string script = shell_script_for(options.command);
  const std::vector<InstanceFile> files = instance_files_for(options);
  Output output;
  for (std::size_t i = 0; i < files.size() && ending_signal() == 0; ++i) {
    try {
      report.instances.push_back(
          measure_instance(files[i], script, options, report.copies, report.solver));
    } catch (const Interrupted&) {
      break;
    }
    std::fprintf(err, "talvorin-solve: %s\n",
                 format_progress(report.instances.back(), i + 1, files.size()).c_str());
  }
  output.signal = ending_signal();
  if (output.signal != 0) {
    std::fprintf(err, "talvorin-solve: interrupted by signal %d after %zu of %zu instances\n",
                 output.signal, report.instances.size(), files.size());
    // What finished is kept; a report of nothing is not written.
    if (report.instances.empty()) return output;
  }
  // A command timed whole carries its start-up, shown beside it.
  if (std::any_of(report.instances.begin(), report.instances.end(),
                  [](const InstanceFigures& f) { return f.command_timed; })) {
    report.command_start_s = command_start_s(options);
  }
  output.status = exit_status_of(report.instances);
  output.report = options.json ? format_solve_json(report) : format_solve_table(report);
  return output;
}

}  // namespace

int run_solve_program(std::span<const char* const> args, std::FILE* out, std::FILE* err) {
  os_output::fail_writes_instead_of_signals();
  note_ending_signals();
  Output output;
  try {
    const SolveOptions options = read_solve_command_line(args);
    if (options.help) {
      output.report = solve_usage();
    } else if (options.version) {
      output.report = solve_version();
    } else if (options.list_solvers) {
      output.report = format_solver_list(library_solvers());
    } else {
      output = measure_and_report(options, err);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("talvorin-solve: not enough memory for the model\n", err);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "talvorin-solve: %s\n", e.what());
    return 1;
  }
  // A report that could not be written (a full disk, a closed pipe) must not
  // look like success to the script that reads it.
  if (!output.report.empty() && !os_output::write_whole(out, output.report)) {
    std::fputs("talvorin-solve: could not write the report to standard output\n", err);
    return 1;
  }
  if (output.signal != 0) end_by_signal(output.signal);
  return output.status;
}

}  // namespace talvorin
