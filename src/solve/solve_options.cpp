#include "solve/solve_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "common/text.hpp"
#include "report/text_format.hpp"
#include "solve/solvers.hpp"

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

std::string method_list(const LibrarySolver& solver, std::string_view between) {
  std::string list;
  for (const SolveMethod method : solver.methods) {
    if (!list.empty()) list += between;
    list += method_name(method);
  }
  return list;
}

// "clp or glpk", "a, b or c": the names --solver takes.
std::string solver_names(std::string_view last_between) {
  std::string names;
  const std::span<const LibrarySolver> solvers = library_solvers();
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    if (i > 0) names += i + 1 == solvers.size() ? last_between : std::string_view(", ");
    names += solvers[i].name;
  }
  return names;
}

}  // namespace

SolveOptions read_solve_command_line(std::span<const char* const> args) {
  SolveOptions options;
  std::optional<double> pending_objective;
  std::string method_text;
  bool only_files = false;
  bool solver_named = false;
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
    } else if (arg == "--list-solvers") {
      options.list_solvers = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (const auto repeat = value_of("--repeat")) {
      const std::optional<std::int32_t> count = parse_whole_number<std::int32_t>(*repeat);
      if (!count || *count < 1 || *count > 100) {
        throw std::runtime_error("--repeat takes a whole number from 1 to 100, not '" +
                                 printable_text(*repeat) + "'");
      }
      options.repeat = *count;
    } else if (const auto timeout = value_of("--timeout")) {
      const std::optional<std::int32_t> seconds = parse_whole_number<std::int32_t>(*timeout);
      if (!seconds || *seconds < 1 || *seconds > 86400) {
        throw std::runtime_error(
            "--timeout takes a whole number of seconds from 1 to 86400, not '" +
            printable_text(*timeout) + "'");
      }
      options.timeout_s = *seconds;
    } else if (const auto command = value_of("--command")) {
      if (command->find_first_not_of(" \t") == std::string_view::npos) {
        throw std::runtime_error("--command needs a command to run");
      }
      options.command = std::string(*command);
    } else if (const auto solver = value_of("--solver")) {
      solver_named = true;
      options.solver = find_library_solver(*solver);
      if (options.solver == nullptr) {
        throw std::runtime_error("--solver takes " + solver_names(" or ") + ", not '" +
                                 printable_text(*solver) + "'");
      }
    } else if (const auto method = value_of("--method")) {
      method_text = std::string(*method);
    } else if (const auto jobs = value_of("--jobs")) {
      const std::optional<std::int32_t> count = parse_whole_number<std::int32_t>(*jobs);
      if (*jobs == "all") {
        options.jobs = 0;
      } else if (count && *count >= 1 && *count <= 1024) {
        options.jobs = *count;
      } else {
        throw std::runtime_error("--jobs takes a whole number from 1 to 1024 or all, not '" +
                                 printable_text(*jobs) + "'");
      }
    } else if (const auto suite = value_of("--suite")) {
      if (*suite == "netlib") {
        options.suite = SuiteName::netlib;
      } else if (*suite == "kennington") {
        options.suite = SuiteName::kennington;
      } else {
        throw std::runtime_error("--suite takes netlib or kennington, not '" +
                                 printable_text(*suite) + "'");
      }
    } else if (const auto folder = value_of("--suite-dir")) {
      options.suite_folder = std::string(*folder);
    } else if (const auto objective = value_of("--objective")) {
      pending_objective = parse_number(*objective);
      if (!pending_objective) {
        throw std::runtime_error("--objective takes a number, not '" + printable_text(*objective) +
                                 "'");
      }
    } else {
      throw std::runtime_error("unknown option " + printable_text(arg) + " (see --help)");
    }
  }
  if (pending_objective) throw std::runtime_error("--objective must come before a file");
  // The method is read last, as it depends on the solver wherever that is named.
  options.method = options.solver->methods.front();
  if (!method_text.empty()) {
    const std::span<const SolveMethod> methods = options.solver->methods;
    const auto named = std::find_if(methods.begin(), methods.end(), [&](SolveMethod method) {
      return method_text == method_name(method);
    });
    if (named == methods.end()) {
      throw std::runtime_error("--method takes " + method_list(*options.solver, "|") + " with " +
                               std::string(options.solver->label) + ", not '" +
                               printable_text(method_text) + "'");
    }
    options.method = *named;
  }
  if (!options.command.empty() && (solver_named || !method_text.empty())) {
    throw std::runtime_error(
        "--solver and --method choose a library, and --command runs a command instead; give "
        "one or the other");
  }
  // The shell would pass a quoted {} on as the two characters: the path goes
  // in as one word already.
  if (options.command.find("'{}'") != std::string::npos ||
      options.command.find("\"{}\"") != std::string::npos) {
    throw std::runtime_error(
        "--command: write {} without quotes; talvorin-solve passes the path as one word itself");
  }
  if (!options.instances.empty() && options.suite != SuiteName::netlib) {
    throw std::runtime_error("--suite runs a suite, so it takes no files");
  }
  return options;
}

std::string solve_usage() {
  std::string solvers;
  for (const LibrarySolver& solver : library_solvers()) {
    std::string methods = method_list(solver, ", ");
    const std::size_t last = methods.rfind(", ");
    if (last != std::string::npos) methods.replace(last, 2, " or ");
    append_format(solvers, "  %-6.*s%.*s: %s\n", static_cast<int>(solver.name.size()),
                  solver.name.data(), static_cast<int>(solver.label.size()), solver.label.data(),
                  methods.c_str());
  }
  return "usage: talvorin-solve [--json] [--repeat N] [--timeout SECONDS] [--solver " +
         solver_names("|") +
         "]\n"
         "                      [--method METHOD] [--jobs N|all] [--command 'TEMPLATE']\n"
         "                      [--suite netlib|kennington] [--suite-dir DIR]\n"
         "                      [[--objective VALUE] FILE.mps[.gz] ...]\n"
         "       talvorin-solve --version | --help | --list-solvers\n"
         "Times a linear-programming solver on one thread, on netlib instances or on the\n"
         "files named: a library (--solver, " +
         std::string(library_solvers().front().name) + " by default; --method, its first below)\n" +
         solvers +
         "or the TEMPLATE command with {} replaced by each file's path; best of N solves\n"
         "(3 by default), N copies at once with --jobs, each stopped after SECONDS (600\n"
         "by default). --list-solvers writes one JSON line per solver for scripts.\n"
         "See man talvorin-solve.\n";
}

std::string solve_version() { return std::string("talvorin-solve ") + TALVORIN_VERSION + "\n"; }

}  // namespace talvorin
