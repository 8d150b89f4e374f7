#include "solve/solve_options.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "common/text.hpp"

namespace talvorin {

namespace {

// The whole text as one finite number, or nothing.
std::optional<double> parse_number(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

SolveOptions read_solve_command_line(std::span<const char* const> args) {
  SolveOptions options;
  std::optional<double> pending_objective;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Options that take a value accept it as the next argument or after "=".
    const auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
      if (arg == name) {
        if (i + 1 >= args.size()) throw std::runtime_error(std::string(name) + " needs a value");
        return std::string_view(args[++i]);
      }
      if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        return arg.substr(name.size() + 1);
      }
      return std::nullopt;
    };
    if (only_files || !arg.starts_with("-") || arg == "-") {
      options.instances.push_back({std::string(arg), pending_objective});
      pending_objective.reset();
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (const auto repeat = value_of("--repeat")) {
      const std::optional<std::int32_t> count = parse_whole_number<std::int32_t>(*repeat);
      if (!count || *count < 1 || *count > 100) {
        throw std::runtime_error("--repeat takes a whole number from 1 to 100, not '" +
                                 std::string(*repeat) + "'");
      }
      options.repeat = *count;
    } else if (const auto timeout = value_of("--timeout")) {
      const std::optional<std::int32_t> seconds = parse_whole_number<std::int32_t>(*timeout);
      if (!seconds || *seconds < 1 || *seconds > 86400) {
        throw std::runtime_error(
            "--timeout takes a whole number of seconds from 1 to 86400, not '" +
            std::string(*timeout) + "'");
      }
      options.timeout_s = *seconds;
    } else if (const auto command = value_of("--command")) {
      if (command->find_first_not_of(" \t") == std::string_view::npos) {
        throw std::runtime_error("--command needs a command to run");
      }
      options.command = std::string(*command);
    } else if (const auto folder = value_of("--suite-dir")) {
      options.suite_folder = std::string(*folder);
    } else if (const auto objective = value_of("--objective")) {
      pending_objective = parse_number(*objective);
      if (!pending_objective) {
        throw std::runtime_error("--objective takes a number, not '" + std::string(*objective) +
                                 "'");
      }
    } else {
      throw std::runtime_error("unknown option " + std::string(arg) + " (see --help)");
    }
  }
  if (pending_objective) throw std::runtime_error("--objective must come before a file");
  return options;
}

std::string solve_usage() {
  return "usage: talvorin-solve [--json] [--repeat N] [--timeout SECONDS] [--command 'TEMPLATE']\n"
         "                      [--suite-dir DIR] [[--objective VALUE] FILE.mps[.gz] ...]\n"
         "       talvorin-solve --version | --help\n"
         "Times a linear-programming solver on netlib instances, or on the files named:\n"
         "CLP's dual simplex on one thread, or the TEMPLATE command with {} replaced by\n"
         "each file's path; best of N solves (3 by default), each stopped after SECONDS\n"
         "(600 by default). See man talvorin-solve.\n";
}

std::string solve_version() { return std::string("talvorin-solve ") + TALVORIN_VERSION + "\n"; }

}  // namespace talvorin
