#include <cstdlib>
#include <stdexcept>

#include "solve/command.hpp"

namespace talvorin {

ChildRun time_command(const std::string&, const std::string&, std::int32_t) {
  throw std::runtime_error("--command needs a POSIX shell, which this system lacks");
}

// No child processes: the solve runs here, without a time limit.
ChildRun run_apart(const std::function<std::string()>& work, std::int32_t) {
  ChildRun run;
  run.result = work();
  return run;
}

void note_ending_signals() {}

int ending_signal() { return 0; }

void end_by_signal(int signal) { std::_Exit(128 + signal); }

}  // namespace talvorin
