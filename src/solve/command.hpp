#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvorin {

// The shell script that runs a --command template on one file: each {}
// becomes "$1", the script's first argument, which is the file's path, so
// that no character of a file name is ever read as shell syntax. A template
// without {} gets " \"$1\"" at its end.
std::string shell_script_for(std::string_view command_template);

// How a child process (a command, or a solve kept apart) ended.
enum class ChildEnding {
  done,         // it finished and succeeded
  failed,       // it failed: the reason says how
  timed_out,    // it ran past the time limit and was ended
  interrupted,  // an ending signal came to this program meanwhile; it was ended
};

struct ChildRun {
  ChildEnding ending = ChildEnding::done;
  std::int64_t ns = 0;       // the command's wall time, when done
  std::int64_t cpu_ns = -1;  // its processor time and its waited-for children's, when known
  std::string reason;        // why it failed, without the file's name
  std::string result;        // when done: what a solve kept apart sent back, or the
                             // last line of a command's standard output
};

// Runs `script` with /bin/sh -c, the file's path as its first argument,
// standard input and error on the null device, in a process group of its
// own, and times it; the last line of its standard output comes back as the
// result. The whole group is ended when the script ends (so
// that nothing it started in the background outlives it), after `timeout_s`
// seconds, or on an ending signal. Throws std::runtime_error when the shell
// cannot start.
ChildRun time_command(const std::string& script, const std::string& path, std::int32_t timeout_s);

// Runs `work` in a child process, with standard output and error on the null
// device and the ending signals held back (this program ends it instead),
// and brings back the text it returns. A solver that crashes, runs out of
// memory or hangs there costs that one instance, not the run. Where a system
// has no child processes, `work` runs in this process.
ChildRun run_apart(const std::function<std::string()>& work, std::int32_t timeout_s);

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored when the program
// started) are noted rather than ending the program at once, so that it can
// end its children, write what is finished and then end as the signal would.
void note_ending_signals();

// The ending signal noted, or 0.
int ending_signal();

// Ends the program as `signal` does by default, so that a shell sees the
// signal (status 128 + its number).
[[noreturn]] void end_by_signal(int signal);

// A solver's own figures, as a command reports them on the last line of its
// standard output: a JSON object with "solve_s", the solve's own time in
// seconds, and optionally "resolution_s", the resolution of the clock that
// took it, "objective" and "iterations", e.g.
// {"solve_s": 0.00056, "resolution_s": 1e-09, "objective": -464.7531429, "iterations": 5}.
// "solve_s": null says the solve was too short for the clock.
struct SolverLine {
  double solve_s = 0.0;
  std::optional<double> objective;
  std::optional<std::int64_t> iterations;
};

// What the last line of a command's output says about its solve.
struct SolverLineReading {
  std::optional<SolverLine> figures;  // a solver's line, read whole, with a time that counts
  std::string fault;  // why a line that names "solve_s" in a JSON object cannot be taken
};

// Neither figures nor a fault when the line is no JSON object naming
// "solve_s": the command is then timed whole. A line that names it must be
// right: a time that is not a finite number, negative, 0, null or under ten
// times its clock's resolution, or an objective or iteration count of the
// wrong kind, is a fault, so that a wrapper's mistake never passes as a
// figure. Other members are allowed and ignored, so that a wrapper may say
// more.
SolverLineReading read_solver_line(std::string_view line);

}  // namespace talvorin
