#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/given_facts.hpp"
#include "probe/probe.hpp"

namespace talvorin {

struct Options {
  bool json = false;
  std::int32_t runs = 1;  // always within 1 to 10
  GivenFacts given;
  std::vector<std::string_view> ignored;  // the arguments that matched no option
};

// How an option takes its value: none, the next argument whatever it is, or
// the rest of the argument after its spelling.
enum class OptionForm { alone, value_next, value_attached };

struct CommandLineOption {
  std::string_view spelling;  // "--json", "--runs", "--runs=", ...
  OptionForm form;
  void (*apply)(Options& options, std::string_view value);
};

// The options of a run, in the order read_command_line tries them: the
// first that matches an argument decides. "--runs" with no argument after it
// matches none.
std::span<const CommandLineOption> command_line_options();

// Options that count only as the whole command line.
inline constexpr std::string_view help_option = "--help";
inline constexpr std::string_view version_option = "--version";

// One line for each option of the benchmark, for talvorin's and the
// launcher's --help.
extern const char* const option_lines;

// At most 10 runs; 0, negative and digit-less values give one run.
std::int32_t run_count_from(std::int32_t requested);

// Reads the arguments after the program's path, left to right, by
// command_line_options(); unknown ones are ignored (and listed), and the last
// of a repeated one wins.
Options read_command_line(std::span<const char* const> args);

// The usage or the version line when the command line is exactly "--help"
// or "--version"; any other command line runs the benchmark.
std::optional<std::string> help_or_version(std::span<const char* const> args);

// The stderr line that names an ignored argument byte for byte by the one
// text rule (escape_given_text): a mistyped --pwoer=平衡 reads as typed, and
// the line stays one line and drives no terminal, whatever the argument
// holds.
std::string ignored_argument_note(std::string_view arg);

// Writes the given facts into the probe's record and clears is_vm when vbs
// is 2 and CPUID could not tell the partition (vm_by_cpuid_alone): the only
// change to the record after the probe.
void apply_given_facts(const GivenFacts& given, SystemInfo& info);

}  // namespace talvorin
