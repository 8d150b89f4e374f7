#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/given_facts.hpp"

namespace talvorin {

// A fact for the benchmark's command line, or why it could not be learned.
template <typename T>
struct Fact {
  std::optional<T> value;
  std::string why_not;  // set when value is empty
};

// What the launcher hands to the benchmark: the three facts that the benchmark
// does not measure itself and only reads from its command line.
struct LaunchFacts {
  Fact<std::int32_t> vbs;         // virtualization-based security: 0 off, 1 enabled, 2 running
  Fact<std::string> power_plan;   // the power plan's name, UTF-8
  Fact<std::int32_t> memory_mts;  // memory clock in MT/s
};

// The learned facts as the benchmark takes them; one not learned keeps the
// record's "not given" value. The reasons stay here, for describe_facts.
GivenFacts given_facts_from(const LaunchFacts& facts);

// The benchmark's arguments: the given facts as --vbs=, --power= and
// --ram-mhz= first, then the user's own, so that an option the user gives
// wins (the last one does).
std::vector<std::string> benchmark_arguments(const GivenFacts& given,
                                             std::span<const char* const> user_args);

// The one line on stderr before the benchmark starts: what is passed, and
// what could not be learned and why.
std::string describe_facts(const LaunchFacts& facts);

// The power plan name for a Linux platform_profile text: "balanced" becomes
// "Balanced", so that it reads as the balanced plan does on Windows; any other
// profile is passed as it reads, whatever its bytes. Nothing for text that
// is empty, overlong or holds a zero byte.
std::optional<std::string> power_plan_from_profile(std::string_view text);

// The memory clock to pass for the speed an SMBIOS table states (0 when it
// states none), with `source` naming the table in the reason. Speeds outside
// 100 to 20,000 MT/s are firmware placeholders or damage, not a clock that
// the warning could judge, and are not passed.
Fact<std::int32_t> memory_clock_fact(std::int32_t speed, const std::string& source);

}  // namespace talvorin
