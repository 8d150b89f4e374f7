#include "solve/program.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/read_file.hpp"
#include "common/report_output.hpp"
#include "report/text_format.hpp"
#include "solve/clp_model.hpp"
#include "solve/command.hpp"
#include "solve/copies.hpp"
#include "solve/model_file.hpp"
#include "solve/mps_text.hpp"
#include "solve/solve_options.hpp"
#include "solve/solve_report.hpp"
#include "solve/solvers.hpp"
#include "solve/suite.hpp"

namespace talvorin {

namespace {

struct Job {
  std::string name;
  std::string path;
  std::optional<double> expected;
};

// Thrown when an ending signal came while an instance ran: the run stops.
struct Interrupted {};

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
        {name, (std::filesystem::path(folder) / (name + ".mps.gz")).string(), instance.optimum});
  }
  return jobs;
}

// The bounded reader's reason, told about the instance whose name the
// report shows beside it.
std::string reason_without_path(const std::string& why_not, const std::string& path) {
  if (why_not == "no " + path) return "no such file";
  if (!why_not.starts_with(path)) return why_not;
  const std::string rest = why_not.substr(path.size());
  return rest.starts_with(": ") ? rest.substr(2) : "the file" + rest;
}

// The file's text, decompressed and checked, or the reason it cannot be
// solved. It is opened without waiting and must be a regular file, so a
// FIFO or a device stops nothing; standard input is never read, whatever
// the file's name.
CheckedMps checked_text_of(const std::string& path) {
  BoundedRead read = read_file_bounded(path, mps_text_limit);
  if (!read.content) throw std::runtime_error(reason_without_path(read.why_not, path));
  std::string text = is_gzip(*read.content) ? gunzip_bounded(*read.content, mps_text_limit)
                                            : std::move(*read.content);
  return check_mps_text(std::move(text));
}

// What a solve kept apart sends back: the model's size and each solve's
// figures (one, or a single copy's and then each of the copies at once), on
// one line of text; the status of the first solve without an optimum ends it.
struct SolvedModel {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  long long nonzeros = 0;
  std::vector<SolveOutcome> outcomes;
  std::string status;  // "optimal", or the first solve's status that is not
};

std::string solved_line(const LinearProgram& program, const std::vector<SolveOutcome>& outcomes) {
  std::string line = format_bounded(64, "%d %d %zu %zu ", program.rows, program.columns,
                                    program.values.size(), outcomes.size());
  std::string status = "optimal";
  for (const SolveOutcome& outcome : outcomes) {
    line +=
        format_bounded(160, "%d %.17g %lld %lld %lld ", outcome.optimal ? 1 : 0, outcome.objective,
                       static_cast<long long>(outcome.iterations),
                       static_cast<long long>(outcome.ns), static_cast<long long>(outcome.cpu_ns));
    if (!outcome.optimal && status == "optimal") status = outcome.status;
  }
  return line + status;
}

SolvedModel solved_from(const std::string& line) {
  SolvedModel solved;
  std::size_t count = 0;
  int at = 0;
  if (std::sscanf(line.c_str(), "%d %d %lld %zu %n", &solved.rows, &solved.columns,
                  &solved.nonzeros, &count, &at) < 4 ||
      count > 4096) {
    throw std::runtime_error("the solve sent back no figures");
  }
  std::size_t from = static_cast<std::size_t>(at);
  for (std::size_t k = 0; k < count; ++k) {
    int optimal = 0;
    long long iterations = 0;
    long long ns = 0;
    long long cpu_ns = 0;
    SolveOutcome outcome;
    if (std::sscanf(line.c_str() + from, "%d %lf %lld %lld %lld %n", &optimal, &outcome.objective,
                    &iterations, &ns, &cpu_ns, &at) < 5) {
      throw std::runtime_error("the solve sent back no figures");
    }
    from += static_cast<std::size_t>(at);
    outcome.optimal = optimal == 1;
    outcome.iterations = iterations;
    outcome.ns = ns;
    outcome.cpu_ns = cpu_ns;
    solved.outcomes.push_back(outcome);
  }
  solved.status = line.substr(from);
  return solved;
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
  const LibrarySolver& solver = *options.solver;
  const SolveMethod method = options.method;
  return [&solver, method](const LinearProgram& program) { return solver.solve(program, method); };
}

// The result of a child that did not finish its work: the instance's outcome,
// or the end of the run.
bool ended_early(const ChildRun& run, InstanceFigures& figures, std::int32_t timeout_s) {
  switch (run.ending) {
    case ChildEnding::done:
      return false;
    case ChildEnding::interrupted:
      throw Interrupted{};
    case ChildEnding::timed_out:
      figures.outcome = InstanceOutcome::timed_out;
      figures.reason = format_bounded(48, "timed out after %d s", timeout_s);
      return true;
    case ChildEnding::failed:
      figures.outcome = InstanceOutcome::failed;
      figures.reason = run.reason;
      return true;
  }
  return true;
}

// The model's size, and for a named file that is a copy of a shipped
// instance, the instance's optimum, unless --objective gave one.
void take_size(InstanceFigures& figures, const SolvedModel& solved, const std::string& path) {
  figures.rows = solved.rows;
  figures.columns = solved.columns;
  figures.nonzeros = solved.nonzeros;
  if (!figures.expected) {
    figures.expected = known_optimum(path, figures.rows, figures.columns, figures.nonzeros);
  }
}

// The fewest rounds of a single copy and the copies at once, whatever
// --repeat says: their medians need more than one of each.
constexpr std::int32_t copy_rounds = 3;

struct Timed {
  std::vector<double> seconds;
  std::vector<std::int64_t> cpu_ns;
};

// Times `repeat` rounds of solves from scratch, each round in a process of
// its own that reads the checked file through CLP, untimed, and then times
// the solve alone: one copy, and with --jobs the copies at once after it, in
// processes of their own. A model without an optimum fails; an optimum off
// the expected one is a failed check, shown without a time.
InstanceFigures measure_with_library(InstanceFigures figures, const std::string& path,
                                     const SolveOptions& options, std::int32_t copies,
                                     const std::string& solver_name) {
  const CheckedMps checked = checked_text_of(path);
  const ModelFile file(checked.text);
  const double direction = checked.maximise ? -1.0 : 1.0;
  const std::function<SolveOutcome(const LinearProgram&)> solve = library_solve(options);
  // A single copy in the same run is the yardstick of the copies' scaling:
  // measured the same way, as a process of its own, in turns with them, so
  // that a change of the machine's speed falls on both alike, and at least
  // three times, for medians.
  Timed alone;
  Timed together;
  const std::int32_t rounds = copies > 1 ? std::max(options.repeat, copy_rounds) : options.repeat;
  for (std::int32_t i = 0; i < rounds; ++i) {
    const ChildRun run = run_apart(
        [&] {
          LinearProgram program = read_mps_file(file.path());
          program.direction = direction;
          if (copies == 1) return solved_line(program, {solve(program)});
          const auto one_solve = [&] { return solve(program); };
          std::vector<SolveOutcome> outcomes;
          std::vector<SolveOutcome> round;
          if (i % 2 == 0) {
            outcomes = solve_in_copies(1, one_solve);
            round = solve_in_copies(copies, one_solve);
          } else {
            round = solve_in_copies(copies, one_solve);
            outcomes = solve_in_copies(1, one_solve);
          }
          outcomes.insert(outcomes.end(), round.begin(), round.end());
          return solved_line(program, outcomes);
        },
        options.timeout_s);
    if (ended_early(run, figures, options.timeout_s)) return figures;
    const SolvedModel solved = solved_from(run.result);
    take_size(figures, solved, path);
    if (solved.status != "optimal") {
      figures.outcome = InstanceOutcome::failed;
      figures.reason = solver_name + " found no optimum: " + solved.status;
      return figures;
    }
    for (std::size_t k = 0; k < solved.outcomes.size(); ++k) {
      const SolveOutcome& outcome = solved.outcomes[k];
      figures.objective = outcome.objective;
      if (outcome.iterations >= 0) figures.iterations = outcome.iterations;
      figures.check = check_objective(outcome.objective, figures.expected);
      if (figures.check == ObjectiveCheck::wrong) {
        figures.outcome = InstanceOutcome::wrong;
        return figures;
      }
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

// The file is still read through CLP, untimed and apart, for its size and
// so that a file that is no linear program fails here rather than in the
// solver; the command gets the file as it was given. A command that reports
// its own solve (see command.hpp) is timed by that figure and its objective
// checked; any other is timed whole.
InstanceFigures measure_with_command(InstanceFigures figures, const std::string& path,
                                     const std::string& script, const SolveOptions& options) {
  figures.check = ObjectiveCheck::unchecked;
  {
    const CheckedMps checked = checked_text_of(path);
    const ModelFile file(checked.text);
    const ChildRun sized =
        run_apart([&] { return solved_line(read_mps_file(file.path()), {}); }, options.timeout_s);
    if (ended_early(sized, figures, options.timeout_s)) return figures;
    take_size(figures, solved_from(sized.result), path);
  }
  std::vector<double> seconds;
  std::vector<std::int64_t> cpu_ns;
  for (std::int32_t i = 0; i < options.repeat; ++i) {
    const ChildRun run = time_command(script, path, options.timeout_s);
    if (ended_early(run, figures, options.timeout_s)) return figures;
    const SolverLineReading reading = read_solver_line(run.result);
    if (!reading.fault.empty()) {
      figures.outcome = InstanceOutcome::failed;
      figures.reason = reading.fault;
      return figures;
    }
    const std::optional<SolverLine>& reported = reading.figures;
    figures.command_timed = !reported;
    if (!reported) {
      seconds.push_back(seconds_from_ns(run.ns));
      cpu_ns.push_back(run.cpu_ns);
      continue;
    }
    // A solver's own time has no processor time of its own beside it.
    cpu_ns.push_back(-1);
    if (reported->iterations) figures.iterations = reported->iterations;
    if (reported->objective) {
      figures.objective = reported->objective;
      figures.check = check_objective(*reported->objective, figures.expected);
      if (figures.check == ObjectiveCheck::wrong) {
        figures.outcome = InstanceOutcome::wrong;
        return figures;
      }
    }
    seconds.push_back(reported->solve_s);
  }
  const auto best = std::min_element(seconds.begin(), seconds.end());
  figures.best_s = *best;
  const std::int64_t best_cpu_ns = cpu_ns[static_cast<std::size_t>(best - seconds.begin())];
  if (best_cpu_ns >= 0) figures.cpu_s = static_cast<double>(best_cpu_ns) * 1e-9;
  return figures;
}

InstanceFigures measure(const Job& job, const std::string& script, const SolveOptions& options,
                        const SolveReport& report) {
  InstanceFigures figures;
  figures.name = job.name;
  figures.expected = job.expected;
  try {
    return options.command.empty()
               ? measure_with_library(figures, job.path, options, report.copies, report.solver)
               : measure_with_command(figures, job.path, script, options);
  } catch (const std::bad_alloc&) {
    figures.reason = "not enough memory to read it";
  } catch (const std::runtime_error& e) {
    figures.reason = e.what();
  }
  figures.outcome = InstanceOutcome::failed;
  return figures;
}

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
  const std::vector<Job> jobs = jobs_for(options);
  Output output;
  for (std::size_t i = 0; i < jobs.size() && ending_signal() == 0; ++i) {
    try {
      report.instances.push_back(measure(jobs[i], script, options, report));
    } catch (const Interrupted&) {
      break;
    }
    std::fprintf(err, "talvorin-solve: %s\n",
                 format_progress(report.instances.back(), i + 1, jobs.size()).c_str());
  }
  output.signal = ending_signal();
  if (output.signal != 0) {
    std::fprintf(err, "talvorin-solve: interrupted by signal %d after %zu of %zu instances\n",
                 output.signal, report.instances.size(), jobs.size());
    // What finished is kept; a report of nothing is not written.
    if (report.instances.empty()) return output;
  }
  // A command timed whole carries its start-up: measured the same way, on
  // an empty command, so that the reader can see how much it is.
  if (std::any_of(report.instances.begin(), report.instances.end(),
                  [](const InstanceFigures& f) { return f.command_timed; })) {
    std::int64_t best_ns = 0;
    for (std::int32_t i = 0; i < options.repeat; ++i) {
      const ChildRun run = time_command(":", "", options.timeout_s);
      best_ns = i == 0 ? run.ns : std::min(best_ns, run.ns);
    }
    report.command_start_s = seconds_from_ns(best_ns);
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
