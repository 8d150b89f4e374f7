#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvorin {

// The shell script that runs a --command template on one file: each {}
// becomes "$1", the script's first argument, which is the file's path, so
// that no character of a file name is ever read as shell syntax. A template
// without {} gets " \"$1\"" at its end.
std::string shell_script_for(std::string_view command_template);

struct CommandRun {
  std::int64_t ns = 0;    // wall time of the whole command
  std::string last_line;  // the last line of its standard output, without the line feed
};

// Runs `script` with /bin/sh -c, the file's path as its first argument,
// standard input and error on the null device, and returns its wall time and
// the last line of its standard output. Throws std::runtime_error when the
// shell cannot start, the command is not found, or it ends with a non-zero
// status or a signal.
CommandRun run_command(const std::string& script, const std::string& path);

// A solver's own figures, as a command reports them on the last line of its
// standard output: a JSON object with "solve_s", the solve's own time in
// seconds, and optionally "objective" and "iterations", e.g.
// {"solve_s": 0.00056, "objective": -464.7531429, "iterations": 5}.
struct SolverLine {
  double solve_s = 0.0;
  std::optional<double> objective;
  std::optional<std::int64_t> iterations;
};

// The figures of such a line; none when the line is no flat JSON object, or
// has no finite, non-negative "solve_s". Other members are allowed and
// ignored, so that a wrapper may say more.
std::optional<SolverLine> read_solver_line(std::string_view line);

}  // namespace talvorin
