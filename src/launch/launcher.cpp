#include "launch/launcher.hpp"

#include <exception>
#include <string>
#include <vector>

#include "driver/program.hpp"

namespace talvorin {

namespace {

LaunchFacts gather_or_explain() {
  try {
    return gather_launch_facts();
  } catch (const std::exception& e) {
    // Gathering is a courtesy: the benchmark runs without the facts.
    const std::string why = std::string("gathering failed: ") + e.what();
    LaunchFacts none;
    none.vbs.why_not = none.power_plan.why_not = none.ram_mhz.why_not = why;
    return none;
  }
}

}  // namespace

int run_benchmark_with(const LaunchFacts& facts, std::span<const char* const> user_args,
                       std::FILE* out, std::FILE* err) {
  const std::vector<std::string> args = benchmark_arguments(facts, user_args);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  write_message(err, describe_facts(facts));
  return run_program(argv, out, err);
}

int run_launcher(std::span<const char* const> user_args, std::FILE* out, std::FILE* err) {
  const int status = run_benchmark_with(gather_or_explain(), user_args, out, err);
  hold_console_if_alone(err);
  return status;
}

}  // namespace talvorin
