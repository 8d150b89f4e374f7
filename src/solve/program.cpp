#include "solve/program.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "solve/clp_model.hpp"
#include "solve/command.hpp"
#include "solve/solve_options.hpp"
#include "solve/solve_report.hpp"
#include "solve/suite.hpp"

namespace talvorin {

namespace {

struct Job {
  std::string name;
  std::string path;
  std::optional<double> expected;
};

std::vector<Job> jobs_for(const SolveOptions& options) {
  std::vector<Job> jobs;
  if (!options.instances.empty()) {
    for (const UserInstance& instance : options.instances) {
      jobs.push_back({instance.path, instance.path, instance.expected});
    }
    return jobs;
  }
  const std::string folder =
      options.suite_folder.empty() ? default_suite_folder() : options.suite_folder;
  if (folder.empty()) {
    throw std::runtime_error(
        "cannot find the default suite beside the program or in ../share/talvorin/netlib from "
        "it; name its folder with --suite-dir DIR");
  }
  for (const SuiteInstance& instance : default_suite()) {
    const std::string name(instance.name);
    jobs.push_back(
        {name, (std::filesystem::path(folder) / (name + ".mps.gz")).string(), instance.optimum});
  }
  return jobs;
}

InstanceFigures figures_of(const Job& job, const LinearProgram& program) {
  InstanceFigures figures;
  figures.name = job.name;
  figures.rows = program.rows;
  figures.columns = program.columns;
  figures.nonzeros = static_cast<std::int64_t>(program.values.size());
  figures.expected = job.expected;
  return figures;
}

double seconds_from_ns(std::int64_t ns) { return static_cast<double>(ns) * 1e-9; }

// Reads the file once, untimed, then times `repeat` solves from scratch. A
// model without an optimum is a fault; an optimum off the expected one is a
// failed check, shown without a time.
InstanceFigures measure_with_clp(const Job& job, std::int32_t repeat) {
  const LinearProgram program = read_mps_file(job.path);
  InstanceFigures figures = figures_of(job, program);
  std::int64_t best_ns = 0;
  for (std::int32_t i = 0; i < repeat; ++i) {
    const SolveOutcome outcome = solve_with_dual_simplex(program);
    if (!outcome.optimal) {
      throw std::runtime_error(job.path + ": CLP found no optimum: " + outcome.status);
    }
    figures.objective = outcome.objective;
    figures.iterations = outcome.iterations;
    figures.check = check_objective(outcome.objective, job.expected);
    if (figures.check == ObjectiveCheck::wrong) return figures;
    best_ns = i == 0 ? outcome.ns : std::min(best_ns, outcome.ns);
  }
  figures.best_s = seconds_from_ns(std::max<std::int64_t>(best_ns, 1));
  return figures;
}

// The file is still read through CLP, untimed, for its size and so that a
// file that is no linear program fails here rather than in the solver.
InstanceFigures measure_with_command(const Job& job, const std::string& script,
                                     std::int32_t repeat) {
  const LinearProgram program = read_mps_file(job.path);
  InstanceFigures figures = figures_of(job, program);
  figures.check = ObjectiveCheck::unchecked;
  std::int64_t best_ns = 0;
  for (std::int32_t i = 0; i < repeat; ++i) {
    const std::int64_t ns = time_command(script, job.path);
    best_ns = i == 0 ? ns : std::min(best_ns, ns);
  }
  figures.best_s = seconds_from_ns(std::max<std::int64_t>(best_ns, 1));
  return figures;
}

struct Output {
  std::string report;
  bool check_failed = false;
};

Output measure_and_report(const SolveOptions& options, std::FILE* err) {
  SolveReport report;
  report.system = probe_system();
  report.repeat = options.repeat;
  if (options.command.empty()) {
    report.solver = "CLP";
    report.solver_version = clp_version();
  } else {
    report.solver = "command";
    report.command = options.command;
  }
  const std::string script = shell_script_for(options.command);
  const std::vector<Job> jobs = jobs_for(options);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    report.instances.push_back(options.command.empty()
                                   ? measure_with_clp(jobs[i], options.repeat)
                                   : measure_with_command(jobs[i], script, options.repeat));
    std::fprintf(err, "talvorin-solve: %s\n",
                 format_progress(report.instances.back(), i + 1, jobs.size()).c_str());
  }
  Output output;
  output.check_failed =
      std::any_of(report.instances.begin(), report.instances.end(),
                  [](const InstanceFigures& f) { return f.check == ObjectiveCheck::wrong; });
  output.report = options.json ? format_solve_json(report) : format_solve_table(report);
  return output;
}

}  // namespace

int run_solve_program(std::span<const char* const> args, std::FILE* out, std::FILE* err) {
  Output output;
  try {
    const SolveOptions options = read_solve_command_line(args);
    if (options.help) {
      output.report = solve_usage();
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
  if (std::fputs(output.report.c_str(), out) < 0 || std::fflush(out) != 0) {
    std::fputs("talvorin-solve: could not write the report to standard output\n", err);
    return 1;
  }
  return output.check_failed ? 2 : 0;
}

}  // namespace talvorin
