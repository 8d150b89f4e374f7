#include <stdexcept>

#include "solve/command.hpp"

namespace talvorin {

CommandRun run_command(const std::string&, const std::string&) {
  throw std::runtime_error("--command needs a POSIX shell, which this system lacks");
}

}  // namespace talvorin
