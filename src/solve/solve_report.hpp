#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "probe/probe.hpp"
#include "solve/solvers.hpp"

namespace talvorin {

// How an instance's objective compares with the one it must reach.
enum class ObjectiveCheck {
  ok,          // within the tolerance of the expected one
  wrong,       // outside it: a failure, shown and not timed
  no_optimum,  // no expected objective was given
  unchecked,   // a --command solver, whose objective we do not read
};

// How an instance ended. Each stands on its own: one that failed takes
// nothing from the others' times.
enum class InstanceOutcome {
  ok,         // solved (or its command succeeded) and timed
  wrong,      // solved to an objective off the expected one: not timed
  failed,     // not read, not solved, or its command failed: `reason` says why
  timed_out,  // a solve or its command ran past the time limit and was stopped
};

struct InstanceFigures {
  std::string name;  // the suite's name, or the path as given
  InstanceOutcome outcome = InstanceOutcome::ok;
  std::string reason;  // why it failed or timed out; empty otherwise
  // The model's size; 0 rows when the file could not be read.
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::int64_t nonzeros = 0;
  std::optional<std::int64_t> iterations;  // CLP's count; none under --command
  std::optional<double> objective;         // none under --command
  std::optional<double> expected;
  ObjectiveCheck check = ObjectiveCheck::no_optimum;
  std::optional<double> best_s;  // set only when the outcome is ok
  std::optional<double> cpu_s;   // the processor time of the best solve, where known
  bool command_timed = false;    // a command's whole run timed, not its own solve figure
  // With copies at once: the median time of a copy, and a single copy's
  // median time measured in the same run.
  std::optional<double> median_s;
  std::optional<double> alone_s;
};

struct SolveReport {
  SystemInfo system;
  std::string solver;          // "CLP", "GLPK" or "command"
  std::string solver_version;  // the library's version; empty under --command
  std::string method;          // "dual", "primal", "barrier", "simplex", "interior"; or empty
  std::string command;         // the --command template; empty for a library
  std::int32_t repeat = 3;
  std::int32_t copies = 1;                // solves at once (--jobs)
  std::optional<double> command_start_s;  // the start-up cost of a command, when one is timed whole
  std::vector<InstanceFigures> instances;
};

// The processor time of the best solve over its wall time; none when either
// is unknown. Below busy_solve_share_below (common/busy_limits.hpp, beside
// talvorin's own limit) the report calls the instance busy.
std::optional<double> cpu_share(const InstanceFigures& figures);

// Solves per hour with all copies at once, the speedup over a single copy
// (copies x alone / median; the copies count is ideal) and the efficiency
// (speedup / copies; 1 is ideal). None without the figures.
std::optional<double> solves_per_hour(const InstanceFigures& figures, std::int32_t copies);
std::optional<double> copies_speedup(const InstanceFigures& figures, std::int32_t copies);

// Copies at once cannot do more than their number times one copy's work.
// Above this efficiency the single copy and the copies met different
// machine states (another load came or went, the clock changed), and the
// figure says that, not a gain; the margin is for the medians' own spread.
inline constexpr double efficiency_limit = 1.05;

// The copies' efficiency, and whether it is past the limit.
std::optional<double> copies_efficiency(const InstanceFigures& figures, std::int32_t copies);
bool copies_disturbed(const InstanceFigures& figures, std::int32_t copies);

// Relative tolerance of the objective check, against max(1, |expected|).
inline constexpr double objective_tolerance = 1e-6;

ObjectiveCheck check_objective(double objective, std::optional<double> expected);

// How many instances ended ok, with a time.
std::size_t succeeded_count(const std::vector<InstanceFigures>& instances);

// The geometric mean of the best times of the instances that succeeded;
// none when none did. The report says over how many of all, because a mean
// over fewer instances compares only with one over the same ones.
std::optional<double> geometric_mean_s(const std::vector<InstanceFigures>& instances);

// The console table, line feeds included.
std::string format_solve_table(const SolveReport& report);

// A member's value as the JSON line writes it: null, an escaped string, an
// integer, a figure in its printf format (null when none or not finite),
// true/false, a list of strings, or the report's instances, each an object
// of its own members.
struct JsonFigure {
  std::optional<double> value;
  const char* format;
};
using SolveJsonValue = std::variant<std::nullptr_t, std::string_view, std::int64_t, JsonFigure,
                                    bool, std::vector<std::string>, const SolveReport*>;

// One member of the JSON line after the machine's: its name and where its
// value comes from.
struct SolveJsonMember {
  const char* name;
  SolveJsonValue (*value)(const SolveReport& report);
};

// The line's format: raised when a member changes its meaning or goes, not
// when one is added (readers pass over members they do not know).
inline constexpr std::int64_t solve_format_version = 1;

// The members of the JSON line after the machine's, in the order it writes
// them.
std::span<const SolveJsonMember> solve_json_members();

// What disturbed the run, as kinds: "busy" when a best solve got less than
// busy_solve_share_below of a processor, "copies" when copies at once came out past
// efficiency_limit. Empty when nothing did.
std::vector<std::string> disturbance_kinds(const SolveReport& report);

// The one-line JSON object, line feed included.
std::string format_solve_json(const SolveReport& report);

// The --list-solvers text: one JSON object per solver, in the table's order
// (the default first), each on its own line:
// {"name":"clp","label":"CLP","version":"1.17.8","methods":[{"name":"dual",
// "interior_point":false},...]}, methods the default first, version null
// where the build lacks the solver.
std::string format_solver_list(std::span<const LibrarySolver> solvers);

// The progress line for an instance done, without "talvorin-solve: " and line feed.
std::string format_progress(const InstanceFigures& figures, std::size_t done, std::size_t total);

}  // namespace talvorin
