#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "solve/solvers.hpp"

namespace talvorin {

// A file named on the command line and, when --objective came before it,
// the optimal objective it must reach.
struct UserInstance {
  std::string path;
  std::optional<double> expected;
};

enum class SuiteName { netlib, kennington };

// Seconds a solve or a command may run before it is stopped: generous, so
// that only a solve that hangs or a machine far too small meets it.
inline constexpr std::int32_t default_timeout_s = 600;

struct SolveOptions {
  bool help = false;
  bool version = false;
  bool list_solvers = false;
  bool json = false;
  std::int32_t repeat = 3;                     // 1 to 100
  std::int32_t timeout_s = default_timeout_s;  // 1 to 86400, for each solve
  const LibrarySolver* solver = &library_solvers().front();
  SolveMethod method = SolveMethod::dual;  // the solver's first method unless --method says
  std::int32_t jobs = 1;                   // copies at once; 0 for every processor allowed
  SuiteName suite = SuiteName::netlib;
  std::string command;                  // the --command template; empty for a library
  std::string suite_folder;             // empty for the installed one
  std::vector<UserInstance> instances;  // empty for a suite
};

// Reads the arguments after the program's path. Throws std::runtime_error
// with the message for an unknown option, a missing or malformed value, or
// an --objective that no file follows.
SolveOptions read_solve_command_line(std::span<const char* const> args);

// The --help text.
std::string solve_usage();

// The --version text: "talvorin-solve 0.1.0" and a line feed.
std::string solve_version();

}  // namespace talvorin
