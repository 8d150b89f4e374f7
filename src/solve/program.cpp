#include "solve/program.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/read_file.hpp"
#include "common/report_output.hpp"
#include "report/text_format.hpp"
#include "solve/clp_model.hpp"
#include "solve/command.hpp"
#include "solve/mps_text.hpp"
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

// The checked text in a temporary file of a short name, which CLP's reader
// opens (a long path would overflow its buffer); removed with this object.
class ModelFile {
 public:
  explicit ModelFile(const std::string& text) {
    std::random_device random;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::string candidate =
          (folder / format_bounded(64, "talvorin-solve-%08x.mps", random())).string();
      // "x": made here, never one that was there before.
      std::FILE* file = std::fopen(candidate.c_str(), "wbx");
      if (file == nullptr) continue;
      path_ = candidate;
      const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
      if (std::fclose(file) != 0 || !written) {
        remove();
        throw std::runtime_error("cannot write its text to a temporary file in " + folder.string());
      }
    }
    if (path_.empty()) {
      throw std::runtime_error("cannot make a temporary file in " + folder.string());
    }
    if (path_.size() > mps_field_limit) {
      remove();
      throw std::runtime_error(
          "the temporary folder's path is too long for CLP's reader; set "
          "TMPDIR to a shorter one");
    }
  }
  ~ModelFile() { remove(); }
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  void remove() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  std::string path_;
};

// What a solve kept apart sends back: the model's size and the solve's
// figures, on one line of text.
struct SolvedModel {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  long long nonzeros = 0;
  SolveOutcome outcome;
};

std::string solved_line(const LinearProgram& program, const SolveOutcome& outcome) {
  return format_bounded(160, "%d %d %zu %d %.17g %lld %lld ", program.rows, program.columns,
                        program.values.size(), outcome.optimal ? 1 : 0, outcome.objective,
                        static_cast<long long>(outcome.iterations),
                        static_cast<long long>(outcome.ns)) +
         outcome.status;
}

SolvedModel solved_from(const std::string& line) {
  SolvedModel solved;
  int optimal = 0;
  long long iterations = 0;
  long long ns = 0;
  int status_at = 0;
  if (std::sscanf(line.c_str(), "%d %d %lld %d %lf %lld %lld %n", &solved.rows, &solved.columns,
                  &solved.nonzeros, &optimal, &solved.outcome.objective, &iterations, &ns,
                  &status_at) < 7) {
    throw std::runtime_error("the solve sent back no figures");
  }
  solved.outcome.optimal = optimal == 1;
  solved.outcome.iterations = iterations;
  solved.outcome.ns = ns;
  solved.outcome.status = line.substr(static_cast<std::size_t>(status_at));
  return solved;
}

double seconds_from_ns(std::int64_t ns) { return static_cast<double>(ns) * 1e-9; }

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

void take_size(InstanceFigures& figures, const SolvedModel& solved) {
  figures.rows = solved.rows;
  figures.columns = solved.columns;
  figures.nonzeros = solved.nonzeros;
}

// Times `repeat` solves from scratch, each in a process of its own that
// reads the checked file through CLP, untimed, and then times the solve
// alone. A model without an optimum fails; an optimum off the expected one
// is a failed check, shown without a time.
InstanceFigures measure_with_clp(InstanceFigures figures, const std::string& path,
                                 const SolveOptions& options) {
  const CheckedMps checked = checked_text_of(path);
  const ModelFile file(checked.text);
  const double direction = checked.maximise ? -1.0 : 1.0;
  std::int64_t best_ns = 0;
  for (std::int32_t i = 0; i < options.repeat; ++i) {
    const ChildRun run = run_apart(
        [&] {
          LinearProgram program = read_mps_file(file.path());
          program.direction = direction;
          return solved_line(program, solve_with_dual_simplex(program));
        },
        options.timeout_s);
    if (ended_early(run, figures, options.timeout_s)) return figures;
    const SolvedModel solved = solved_from(run.result);
    take_size(figures, solved);
    if (!solved.outcome.optimal) {
      figures.outcome = InstanceOutcome::failed;
      figures.reason = "CLP found no optimum: " + solved.outcome.status;
      return figures;
    }
    figures.objective = solved.outcome.objective;
    figures.iterations = solved.outcome.iterations;
    figures.check = check_objective(solved.outcome.objective, figures.expected);
    if (figures.check == ObjectiveCheck::wrong) {
      figures.outcome = InstanceOutcome::wrong;
      return figures;
    }
    best_ns = i == 0 ? solved.outcome.ns : std::min(best_ns, solved.outcome.ns);
  }
  figures.best_s = seconds_from_ns(std::max<std::int64_t>(best_ns, 1));
  return figures;
}

// The file is still read through CLP, untimed and apart, for its size and
// so that a file that is no linear program fails here rather than in the
// solver; the command gets the file as it was given.
InstanceFigures measure_with_command(InstanceFigures figures, const std::string& path,
                                     const std::string& script, const SolveOptions& options) {
  figures.check = ObjectiveCheck::unchecked;
  {
    const CheckedMps checked = checked_text_of(path);
    const ModelFile file(checked.text);
    const ChildRun sized = run_apart(
        [&] { return solved_line(read_mps_file(file.path()), SolveOutcome{}); }, options.timeout_s);
    if (ended_early(sized, figures, options.timeout_s)) return figures;
    take_size(figures, solved_from(sized.result));
  }
  std::int64_t best_ns = 0;
  for (std::int32_t i = 0; i < options.repeat; ++i) {
    const ChildRun run = time_command(script, path, options.timeout_s);
    if (ended_early(run, figures, options.timeout_s)) return figures;
    best_ns = i == 0 ? run.ns : std::min(best_ns, run.ns);
  }
  figures.best_s = seconds_from_ns(std::max<std::int64_t>(best_ns, 1));
  return figures;
}

InstanceFigures measure(const Job& job, const std::string& script, const SolveOptions& options) {
  InstanceFigures figures;
  figures.name = job.name;
  figures.expected = job.expected;
  try {
    return options.command.empty() ? measure_with_clp(figures, job.path, options)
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
  if (options.command.empty()) {
    report.solver = "CLP";
    report.solver_version = clp_version();
  } else {
    report.solver = "command";
    report.command = options.command;
  }
  const std::string script = shell_script_for(options.command);
  const std::vector<Job> jobs = jobs_for(options);
  Output output;
  for (std::size_t i = 0; i < jobs.size() && ending_signal() == 0; ++i) {
    try {
      report.instances.push_back(measure(jobs[i], script, options));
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
