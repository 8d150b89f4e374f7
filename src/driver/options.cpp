#include "driver/options.hpp"

#include "common/text.hpp"

namespace talvorin {

namespace {

// The value after `prefix` when `arg` begins with it.
bool take_value(std::string_view arg, std::string_view prefix, std::string_view& value) {
  if (!arg.starts_with(prefix)) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

const char* const option_lines =
    "  --json          print one JSON line instead of the console report\n"
    "  --runs N        run the benchmark N times (1 to 10, default 1); the best run counts\n"
    "  --runs=N        the same\n"
    "  --vbs=N         Windows virtualization-based security state; 2 adds a warning\n"
    "  --power=NAME    the active power plan's name; a Balanced plan adds a warning\n"
    "  --ram-mhz=N     the memory's data rate in MT/s as firmware reports it (3200 for\n"
    "                  DDR4-3200); 1 to 2400 adds a warning\n"
    "  --help          print this help and exit (only as the only argument)\n"
    "  --version       print the version and exit (only as the only argument)\n";

std::int32_t run_count_from(std::int32_t requested) {
  const std::int32_t capped = requested < 10 ? requested : 10;
  return capped >= 2 ? capped : 1;
}

Options read_command_line(std::span<const char* const> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string_view value;
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--runs" && i + 1 < args.size()) {
      options.runs = run_count_from(parse_leading_int_saturating(args[++i]));
    } else if (take_value(arg, "--runs=", value)) {
      options.runs = run_count_from(parse_leading_int_saturating(value));
    } else if (take_value(arg, "--vbs=", value)) {
      options.given.vbs = parse_leading_int_saturating(value);
    } else if (take_value(arg, "--power=", value)) {
      options.given.power_plan = std::string(value);
    } else if (take_value(arg, "--ram-mhz=", value)) {
      options.given.memory_mts = parse_leading_int_saturating(value);
    } else {
      options.ignored.push_back(arg);
    }
  }
  return options;
}

std::optional<std::string> help_or_version(std::span<const char* const> args) {
  const std::string_view only = args.size() == 1 ? args[0] : "";
  if (only == "--version") return std::string("talvorin ") + TALVORIN_VERSION + "\n";
  if (only != "--help") return std::nullopt;
  return std::string(
             "usage: talvorin [--json] [--runs N | --runs=N] [--vbs=N] [--power=NAME] "
             "[--ram-mhz=N]\n"
             "       talvorin --version | --help\n"
             "Rates how well this machine suits linear-programming solver work: runs the\n"
             "benchmark, then prints a report, or with --json one JSON line.\n") +
         option_lines +
         "Any other argument is ignored, with a note on standard error.\n"
         "See man talvorin, or talvorin.html in the Windows package.\n";
}

std::string ignored_argument_note(std::string_view arg) {
  return "talvorin: note: ignored \"" + escape_given_text(arg) +
         "\", which matches no option; talvorin --help lists them";
}

void apply_given_facts(const GivenFacts& given, SystemInfo& info) {
  info.vbs = given.vbs;
  info.power_plan = given.power_plan;
  info.memory_mts = given.memory_mts;
  // With VBS running, Windows itself runs on Microsoft's hypervisor and sets
  // the CPUID bit on bare metal. The probe tells that root partition from a
  // guest wherever the hypervisor names the partition's privileges; only
  // where it does not does the launcher's word decide.
  if (info.vbs == 2 && info.vm_by_cpuid_alone) info.is_vm = false;
}

}  // namespace talvorin
