#include "launch/launcher.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "common/report_output.hpp"
#include "driver/program.hpp"
#include "launch/console_message.hpp"
#include "launch/os_launch.hpp"

namespace talvorin {

namespace {

constexpr const char* kLauncherUsage =
    "usage: talvorin-launch [--json] [--runs N | --runs=N] [--vbs=N] [--power=NAME]\n"
    "                       [--ram-mhz=N]\n"
    "       talvorin-launch --version | --help\n"
    "Finds out the power plan, the VBS state and the memory clock, then runs the\n"
    "talvorin benchmark with them and your options after them (yours win).\n"
    "--version and --help count only as the first argument; elsewhere talvorin\n"
    "ignores them and the benchmark runs.\n"
    "See man talvorin, or talvorin.html in the Windows package.\n";

LaunchFacts learn_facts_or_explain() {
  try {
    return os_launch::learn_facts();
  } catch (const std::exception& e) {
    // Gathering is a courtesy: the benchmark runs without the facts.
    const std::string why = std::string("gathering failed: ") + e.what();
    LaunchFacts none;
    none.vbs.why_not = none.power_plan.why_not = none.memory_mts.why_not = why;
    return none;
  }
}

}  // namespace

int run_benchmark_with(const LaunchFacts& facts, std::span<const char* const> user_args,
                       std::FILE* out, std::FILE* err) {
  const std::vector<std::string> args = benchmark_arguments(given_facts_from(facts), user_args);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // The line is advice too: a reader of stderr that is gone must not end the
  // run before its report.
  os_output::fail_writes_instead_of_signals();
  os_launch::write_message(err, describe_facts(facts));
  return run_program(argv, out, err);
}

int run_launcher(std::span<const char* const> user_args, std::FILE* out, std::FILE* err) {
  // Only a first argument counts, so that any other position keeps the
  // meaning it has for talvorin, which ignores both.
  const std::string_view first = user_args.empty() ? "" : user_args[0];
  if (first == "--version" || first == "--help") {
    const std::string text = first == "--version"
                                 ? std::string("talvorin-launch ") + TALVORIN_VERSION + "\n"
                                 : std::string(kLauncherUsage);
    if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) {
      std::fputs("talvorin-launch: could not write to standard output\n", err);
      return 1;
    }
    return 0;
  }
  const int status = run_benchmark_with(learn_facts_or_explain(), user_args, out, err);
  os_launch::hold_console_if_alone(err);
  return status;
}

}  // namespace talvorin
