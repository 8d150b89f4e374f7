#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "driver/options.hpp"

namespace talvorin {
namespace {

[[noreturn]] void broken(const char* invariant, std::string_view input) {
  std::fprintf(stderr, "broken: %s (input of %zu bytes)\n", invariant, input.size());
  std::abort();
}

// The C library's conversion clamped to 32 bits: an answer that shares no
// code with parse_leading_int_saturating. It stops at the first zero byte, which
// parse_leading_int_saturating also treats as a non-digit.
std::int32_t reference_conversion(std::string_view text) {
  const std::string terminated(text);
  const long long value = std::strtoll(terminated.c_str(), nullptr, 10);
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void check_conversion(std::string_view text, std::string_view input) {
  const std::int32_t value = parse_leading_int_saturating(text);
  if (value != reference_conversion(text))
    broken("parse_leading_int_saturating agrees with strtoll", input);
  const std::int32_t runs = run_count_from(value);
  if (runs < 1 || runs > 10) broken("run_count_from stays within 1 to 10", input);
  if (value >= 1 && value <= 10 && runs != value) broken("1 to 10 runs are kept", input);
}

// Zero bytes separate the arguments, as in a real argument vector; two in a
// row give an empty argument.
std::vector<std::string> split_arguments(std::string_view input) {
  std::vector<std::string> args;
  if (input.empty()) return args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = input.find('\0', start);
    args.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return args;
    start = end + 1;
  }
}

bool some_argument_is(const std::vector<std::string>& args, std::string_view text) {
  for (const std::string& arg : args) {
    if (arg == text) return true;
  }
  return false;
}

bool some_argument_starts_with(const std::vector<std::string>& args, std::string_view prefix) {
  for (const std::string& arg : args) {
    if (arg.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace
}  // namespace talvorin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvorin;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_conversion(input, input);

  const std::vector<std::string> args = split_arguments(input);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
    check_conversion(arg, input);
  }

  // A hypervisor that does not name the partition leaves the verdict to
  // --vbs; one that names a guest keeps the mark whatever --vbs says.
  SystemInfo info;
  info.is_vm = true;
  info.vm_by_cpuid_alone = true;
  const Options options = read_command_line(argv);
  apply_given_facts(options.given, info);
  SystemInfo named_guest;
  named_guest.is_vm = true;
  apply_given_facts(options.given, named_guest);

  if (options.runs < 1 || options.runs > 10) broken("the run count stays within 1 to 10", input);
  if (options.json && !some_argument_is(args, "--json")) broken("JSON mode needs --json", input);
  if (info.is_vm == (info.vbs == 2)) broken("is_vm is cleared exactly when vbs is 2", input);
  if (!named_guest.is_vm) broken("a guest that CPUID names keeps is_vm", input);
  if (!info.power_plan.empty() && !some_argument_is(args, "--power=" + info.power_plan)) {
    broken("the power plan is some --power= value, byte for byte", input);
  }
  if (info.vbs != -1 && !some_argument_starts_with(args, "--vbs=")) {
    broken("vbs comes from a --vbs= argument", input);
  }
  if (info.memory_mts != 0 && !some_argument_starts_with(args, "--ram-mhz=")) {
    broken("memory_mts comes from a --ram-mhz= argument", input);
  }
  for (const std::string_view arg : options.ignored) {
    if (arg == "--json" || arg.starts_with("--runs=") || arg.starts_with("--vbs=") ||
        arg.starts_with("--power=") || arg.starts_with("--ram-mhz=")) {
      broken("only an argument that matches no option is ignored", input);
    }
    const std::string note = ignored_argument_note(arg);
    if (note.find('\n') != std::string::npos) {
      broken("the note on an ignored argument is one line", input);
    }
    if (printable_text(note) != note) {
      broken("the note on an ignored argument holds only printable text", input);
    }
  }
  if (help_or_version(argv).has_value() !=
      (args.size() == 1 && (args[0] == "--help" || args[0] == "--version"))) {
    broken("only --help or --version alone answers instead of running", input);
  }
  return 0;
}
