#include "driver/options.hpp"

#include <limits>

namespace talvorin {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value after `prefix` when `arg` begins with it.
bool take_value(std::string_view arg, std::string_view prefix, std::string_view& value) {
  if (!arg.starts_with(prefix)) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

std::int32_t parse_leading_int_saturating(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate in 64 bits and stop growing just past the 32-bit range, so any
  // number of digits is safe.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;
  }
  if (negative) return static_cast<std::int32_t>(-magnitude);  // -2^31 at the limit
  return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                            : static_cast<std::int32_t>(magnitude);
}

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
    }
  }
  return options;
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
