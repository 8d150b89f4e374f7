#include "driver/options.hpp"

#include <algorithm>
#include <iterator>

#include "common/text.hpp"

namespace talvorin {

namespace {

constexpr CommandLineOption options_table[] = {
    {"--json", OptionForm::alone, [](Options& o, std::string_view) { o.json = true; }},
    {"--runs", OptionForm::value_next,
     [](Options& o, std::string_view value) {
       o.runs = run_count_from(parse_leading_int_saturating(value));
     }},
    {"--runs=", OptionForm::value_attached,
     [](Options& o, std::string_view value) {
       o.runs = run_count_from(parse_leading_int_saturating(value));
     }},
    {"--vbs=", OptionForm::value_attached,
     [](Options& o, std::string_view value) { o.given.vbs = parse_leading_int_saturating(value); }},
    {"--power=", OptionForm::value_attached,
     [](Options& o, std::string_view value) { o.given.power_plan = std::string(value); }},
    {"--ram-mhz=", OptionForm::value_attached,
     [](Options& o, std::string_view value) {
       o.given.memory_mts = parse_leading_int_saturating(value);
     }},
};

// Whether `option` takes `arg`, another argument following it or not.
bool takes(const CommandLineOption& option, std::string_view arg, bool more_follow) {
  switch (option.form) {
    case OptionForm::alone:
      return arg == option.spelling;
    case OptionForm::value_next:
      return arg == option.spelling && more_follow;
    case OptionForm::value_attached:
      return arg.starts_with(option.spelling);
  }
  return false;
}

}  // namespace

std::span<const CommandLineOption> command_line_options() { return options_table; }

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
    const auto option = std::find_if(
        std::begin(options_table), std::end(options_table),
        [&](const CommandLineOption& o) { return takes(o, arg, i + 1 < args.size()); });
    if (option == std::end(options_table)) {
      options.ignored.push_back(arg);
    } else if (option->form == OptionForm::value_next) {
      option->apply(options, args[++i]);
    } else {
      option->apply(options, arg.substr(option->spelling.size()));
    }
  }
  return options;
}

std::optional<std::string> help_or_version(std::span<const char* const> args) {
  const std::string_view only = args.size() == 1 ? args[0] : "";
  if (only == version_option) return std::string("talvorin ") + TALVORIN_VERSION + "\n";
  if (only != help_option) return std::nullopt;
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
