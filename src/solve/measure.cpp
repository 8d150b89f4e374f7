#include "solve/measure.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

#include "common/read_file.hpp"
#include "report/text_format.hpp"
#include "solve/clp_model.hpp"
#include "solve/command.hpp"
#include "solve/copies.hpp"
#include "solve/model_file.hpp"
#include "solve/mps_text.hpp"
#include "solve/solve_exchange.hpp"
#include "solve/solvers.hpp"
#include "solve/suite.hpp"

namespace talvorin {

namespace {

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

// The solves' times, and each one's processor time (-1 where unknown).
struct Timed {
  std::vector<double> seconds;
  std::vector<std::int64_t> cpu_ns;
};

// The best time, and the processor time of that same solve where known.
void take_best(InstanceFigures& figures, const Timed& timed) {
  const auto best = std::min_element(timed.seconds.begin(), timed.seconds.end());
  figures.best_s = *best;
  const std::int64_t best_cpu_ns =
      timed.cpu_ns[static_cast<std::size_t>(best - timed.seconds.begin())];
  if (best_cpu_ns >= 0) figures.cpu_s = static_cast<double>(best_cpu_ns) * 1e-9;
}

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
          if (copies == 1) return encode_solved_model(solved_model_of(program, {solve(program)}));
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
          return encode_solved_model(solved_model_of(program, std::move(outcomes)));
        },
        options.timeout_s);
    if (ended_early(run, figures, options.timeout_s)) return figures;
    const SolvedModel solved = decode_solved_model(run.result);
    take_size(figures, solved, path);
    if (const std::string status = first_failure(solved); status != "optimal") {
      figures.outcome = InstanceOutcome::failed;
      figures.reason = solver_name + " found no optimum: " + status;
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
  take_best(figures, copies > 1 ? together : alone);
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
    const ChildRun sized = run_apart(
        [&] { return encode_solved_model(solved_model_of(read_mps_file(file.path()), {})); },
        options.timeout_s);
    if (ended_early(sized, figures, options.timeout_s)) return figures;
    take_size(figures, decode_solved_model(sized.result), path);
  }
  Timed timed;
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
      timed.seconds.push_back(seconds_from_ns(run.ns));
      timed.cpu_ns.push_back(run.cpu_ns);
      continue;
    }
    // A solver's own time has no processor time of its own beside it.
    timed.cpu_ns.push_back(-1);
    if (reported->iterations) figures.iterations = reported->iterations;
    if (reported->objective) {
      figures.objective = reported->objective;
      figures.check = check_objective(*reported->objective, figures.expected);
      if (figures.check == ObjectiveCheck::wrong) {
        figures.outcome = InstanceOutcome::wrong;
        return figures;
      }
    }
    timed.seconds.push_back(reported->solve_s);
  }
  take_best(figures, timed);
  return figures;
}

}  // namespace

std::vector<InstanceFile> instance_files_for(const SolveOptions& options) {
  std::vector<InstanceFile> files;
  if (!options.instances.empty()) {
    for (const UserInstance& instance : options.instances) {
      files.push_back({instance.path, instance.path, instance.expected});
    }
    return files;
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
    files.push_back(
        {name, (std::filesystem::path(folder) / (name + ".mps.gz")).string(), instance.optimum});
  }
  return files;
}

InstanceFigures measure_instance(const InstanceFile& instance, const std::string& script,
                                 const SolveOptions& options, std::int32_t copies,
                                 const std::string& solver_label) {
  InstanceFigures figures;
  figures.name = instance.name;
  figures.expected = instance.expected;
  try {
    return options.command.empty()
               ? measure_with_library(figures, instance.path, options, copies, solver_label)
               : measure_with_command(figures, instance.path, script, options);
  } catch (const std::bad_alloc&) {
    figures.reason = "not enough memory to read it";
  } catch (const std::runtime_error& e) {
    figures.reason = e.what();
  }
  figures.outcome = InstanceOutcome::failed;
  return figures;
}

double command_start_s(const SolveOptions& options) {
  std::int64_t best_ns = 0;
  for (std::int32_t i = 0; i < options.repeat; ++i) {
    const ChildRun run = time_command(":", "", options.timeout_s);
    best_ns = i == 0 ? run.ns : std::min(best_ns, run.ns);
  }
  return seconds_from_ns(best_ns);
}

}  // namespace talvorin
