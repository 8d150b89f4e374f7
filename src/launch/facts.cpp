#include "launch/facts.hpp"

#include "common/text.hpp"

namespace talvorin {

namespace {

// Profile names are single short words; anything longer is not one.
constexpr std::size_t profile_name_limit = 64;

// Memory slower than PC100 SDRAM cannot hold a machine that runs this
// program, and no module comes near 20,000 MT/s (DDR5 tops out below
// 10,000): a figure outside is a placeholder or damage in the table.
constexpr std::int32_t plausible_memory_speed_min = 100;
constexpr std::int32_t plausible_memory_speed_max = 20'000;

}  // namespace

GivenFacts given_facts_from(const LaunchFacts& facts) {
  const GivenFacts not_given;
  return GivenFacts{facts.vbs.value.value_or(not_given.vbs),
                    facts.power_plan.value.value_or(not_given.power_plan),
                    facts.memory_mts.value.value_or(not_given.memory_mts)};
}

std::vector<std::string> benchmark_arguments(const GivenFacts& given,
                                             std::span<const char* const> user_args) {
  const GivenFacts not_given;
  std::vector<std::string> args;
  if (given.vbs != not_given.vbs) args.push_back("--vbs=" + std::to_string(given.vbs));
  if (given.power_plan != not_given.power_plan) args.push_back("--power=" + given.power_plan);
  if (given.memory_mts != not_given.memory_mts) {
    args.push_back("--ram-mhz=" + std::to_string(given.memory_mts));
  }
  args.insert(args.end(), user_args.begin(), user_args.end());
  return args;
}

std::string describe_facts(const LaunchFacts& facts) {
  std::string passing;
  std::string not_learned;
  const auto add = [&](bool learned, const std::string& option, std::string_view name,
                       const std::string& why_not) {
    std::string& list = learned ? passing : not_learned;
    if (!list.empty()) list += learned ? " " : ", ";
    if (learned) {
      list += option;
    } else {
      list += name;
      list += " (" + why_not + ")";
    }
  };
  add(facts.vbs.value.has_value(), "--vbs=" + std::to_string(facts.vbs.value.value_or(0)),
      "VBS state", facts.vbs.why_not);
  add(facts.power_plan.value.has_value(),
      "--power=" + shell_quoted_text(facts.power_plan.value.value_or("")), "power plan",
      facts.power_plan.why_not);
  add(facts.memory_mts.value.has_value(),
      "--ram-mhz=" + std::to_string(facts.memory_mts.value.value_or(0)), "RAM clock",
      facts.memory_mts.why_not);

  std::string line =
      "talvorin-launch: passing " + (passing.empty() ? std::string("nothing") : passing);
  if (!not_learned.empty()) line += "; not learned: " + not_learned;
  return line + "\n";
}

std::optional<std::string> power_plan_from_profile(std::string_view text) {
  const std::string profile = trim_blanks(text);
  // A zero byte would end the name on the benchmark's command line; any other
  // byte is passed as it is, and the launcher's line shows it escaped.
  if (profile.empty() || profile.size() > profile_name_limit ||
      profile.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  if (profile == "balanced") return "Balanced";
  return profile;
}

Fact<std::int32_t> memory_clock_fact(std::int32_t speed, const std::string& source) {
  if (speed == 0) return {std::nullopt, "no memory speed in " + source};
  if (speed < plausible_memory_speed_min || speed > plausible_memory_speed_max)
    return {std::nullopt,
            "implausible memory speed " + std::to_string(speed) + " MT/s in " + source};
  return {speed, {}};
}

}  // namespace talvorin
