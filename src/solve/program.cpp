#include "solve/program.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "solve/clp_model.hpp"
#include "solve/command.hpp"
#include "solve/copies.hpp"
#include "solve/glpk_model.hpp"
#include "solve/solve_options.hpp"
#include "solve/solve_report.hpp"
#include "solve/suite.hpp"

namespace talvorin {

namespace {

struct Job {
  std::string name;
  std::string path;
  std::optional<double> expected;  // from --objective, or the suite's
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
      options.suite_folder.empty() ? suite_folder(options.suite) : options.suite_folder;
  if (folder.empty()) {
    const std::string name(suite_folder_name(options.suite));
    throw std::runtime_error("cannot find the " + name + " suite beside the program or in " +
                             "../share/talvorin/" + name + " from it; name its folder with " +
                             "--suite-dir DIR");
  }
  for (const SuiteInstance& instance : suite_instances(options.suite)) {
    const std::string name(instance.name);
    jobs.push_back(
        {name,
         (std::filesystem::path(folder) / (name + std::string(suite_file_suffix(options.suite))))
             .string(),
         instance.optimum});
  }
  return jobs;
}

// A named file that is a copy of a shipped instance gets the instance's
// optimum, unless --objective gave one.
InstanceFigures figures_of(const Job& job, const LinearProgram& program) {
  InstanceFigures figures;
  figures.name = job.name;
  figures.rows = program.rows;
  figures.columns = program.columns;
  figures.nonzeros = static_cast<std::int64_t>(program.values.size());
  figures.expected = job.expected
                         ? job.expected
                         : known_optimum(job.path, program.rows, program.columns, figures.nonzeros);
  return figures;
}

double seconds_from_ns(std::int64_t ns) {
  return static_cast<double>(std::max<std::int64_t>(ns, 1)) * 1e-9;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::function<SolveOutcome(const LinearProgram&)> library_solve(const SolveOptions& options) {
  const SolveMethod method = options.method;
  if (options.solver == Solver::glpk) {
    return [method](const LinearProgram& program) { return solve_with_glpk(program, method); };
  }
  const ClpMethod clp_method = method == SolveMethod::primal    ? ClpMethod::primal
                               : method == SolveMethod::barrier ? ClpMethod::barrier
                                                                : ClpMethod::dual;
  return [clp_method](const LinearProgram& program) { return solve_with_clp(program, clp_method); };
}

struct Timed {
  std::vector<double> seconds;
  std::vector<std::int64_t> cpu_ns;
};

// Reads the file once, untimed, then times `repeat` rounds of solves from
// scratch, `copies` at once. A model without an optimum is a fault; an
// optimum off the expected one is a failed check, shown without a time.
InstanceFigures measure_with_library(const Job& job, const SolveOptions& options,
                                     std::int32_t copies, const std::string& solver_name) {
  const LinearProgram program = read_mps_file(job.path);
  InstanceFigures figures = figures_of(job, program);
  const std::function<SolveOutcome(const LinearProgram&)> solve = library_solve(options);
  const std::function<SolveOutcome()> solve_program = [&] { return solve(program); };
  // A single copy in the same run is the yardstick of the copies' scaling.
  Timed alone;
  Timed together;
  for (std::int32_t i = 0; i < options.repeat; ++i) {
    std::vector<SolveOutcome> outcomes = {solve_program()};
    if (copies > 1) {
      const std::vector<SolveOutcome> round = solve_in_copies(copies, solve_program);
      outcomes.insert(outcomes.end(), round.begin(), round.end());
    }
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
      const SolveOutcome& outcome = outcomes[k];
      if (!outcome.optimal) {
        throw std::runtime_error(job.path + ": " + solver_name +
                                 " found no optimum: " + outcome.status);
      }
      figures.objective = outcome.objective;
      if (outcome.iterations >= 0) figures.iterations = outcome.iterations;
      figures.check = check_objective(outcome.objective, figures.expected);
      if (figures.check == ObjectiveCheck::wrong) return figures;
      Timed& into = k == 0 ? alone : together;
      into.seconds.push_back(seconds_from_ns(outcome.ns));
      into.cpu_ns.push_back(outcome.cpu_ns);
    }
  }
  const Timed& timed = copies > 1 ? together : alone;
  const auto best = std::min_element(timed.seconds.begin(), timed.seconds.end());
  figures.best_s = *best;
  const std::int64_t best_cpu_ns =
      timed.cpu_ns[static_cast<std::size_t>(best - timed.seconds.begin())];
  if (best_cpu_ns >= 0) figures.cpu_s = static_cast<double>(best_cpu_ns) * 1e-9;
  if (copies > 1) {
    figures.median_s = median_of(together.seconds);
    figures.alone_s = median_of(alone.seconds);
  }
  return figures;
}

// The file is still read through CLP, untimed, for its size and so that a
// file that is no linear program fails here rather than in the solver. A
// command that reports its own solve (see command.hpp) is timed by that
// figure and its objective checked; any other is timed whole.
InstanceFigures measure_with_command(const Job& job, const std::string& script,
                                     std::int32_t repeat) {
  const LinearProgram program = read_mps_file(job.path);
  InstanceFigures figures = figures_of(job, program);
  figures.check = ObjectiveCheck::unchecked;
  std::vector<double> seconds;
  for (std::int32_t i = 0; i < repeat; ++i) {
    const CommandRun run = run_command(script, job.path);
    const std::optional<SolverLine> reported = read_solver_line(run.last_line);
    figures.command_timed = !reported;
    if (!reported) {
      seconds.push_back(seconds_from_ns(run.ns));
      continue;
    }
    figures.iterations = reported->iterations;
    if (reported->objective) {
      figures.objective = reported->objective;
      figures.check = check_objective(*reported->objective, figures.expected);
      if (figures.check == ObjectiveCheck::wrong) return figures;
    }
    seconds.push_back(std::max(reported->solve_s, 1e-9));
  }
  figures.best_s = *std::min_element(seconds.begin(), seconds.end());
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
  report.copies = options.jobs == 0 ? allowed_processor_count() : options.jobs;
  if (!options.command.empty()) {
    if (report.copies > 1)
      throw std::runtime_error("--jobs runs a library's solves, not a --command");
    report.solver = "command";
    report.command = options.command;
  } else if (options.solver == Solver::glpk) {
    report.solver = "GLPK";
    report.solver_version = glpk_version();
    report.method = method_name(options.method);
  } else {
    report.solver = "CLP";
    report.solver_version = clp_version();
    report.method = method_name(options.method);
  }
  const std::string script = shell_script_for(options.command);
  const std::vector<Job> jobs = jobs_for(options);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    report.instances.push_back(
        options.command.empty()
            ? measure_with_library(jobs[i], options, report.copies, report.solver)
            : measure_with_command(jobs[i], script, options.repeat));
    std::fprintf(err, "talvorin-solve: %s\n",
                 format_progress(report.instances.back(), i + 1, jobs.size()).c_str());
  }
  // A command timed whole carries its start-up: measured the same way, on
  // an empty command, so that the reader can see how much it is.
  if (std::any_of(report.instances.begin(), report.instances.end(),
                  [](const InstanceFigures& f) { return f.command_timed; })) {
    std::int64_t best_ns = 0;
    for (std::int32_t i = 0; i < options.repeat; ++i) {
      const std::int64_t ns = run_command(":", "").ns;
      best_ns = i == 0 ? ns : std::min(best_ns, ns);
    }
    report.command_start_s = seconds_from_ns(best_ns);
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
