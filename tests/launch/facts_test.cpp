#include "launch/facts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hostile_names.hpp"

namespace {

using talvorin::given_facts_from;
using talvorin::LaunchFacts;

LaunchFacts all_learned() {
  LaunchFacts facts;
  facts.vbs.value = 2;
  facts.power_plan.value = "Balanced";
  facts.memory_mts.value = 2133;
  return facts;
}

LaunchFacts none_learned() {
  LaunchFacts facts;
  facts.vbs.why_not = "only Windows has it";
  facts.power_plan.why_not = "no /sys/firmware/acpi/platform_profile";
  facts.memory_mts.why_not = "/sys/firmware/dmi/tables/DMI is readable by root only";
  return facts;
}

}  // namespace

TEST(BenchmarkArguments, LearnedFactsFirstThenTheUsersOwn) {
  const char* const user[] = {"--power=High performance", "--json"};
  using Args = std::vector<std::string>;
  EXPECT_EQ(talvorin::benchmark_arguments(given_facts_from(all_learned()), user),
            (Args{"--vbs=2", "--power=Balanced", "--ram-mhz=2133", "--power=High performance",
                  "--json"}));
  EXPECT_EQ(talvorin::benchmark_arguments(given_facts_from(none_learned()), user),
            (Args{"--power=High performance", "--json"}));
  EXPECT_EQ(talvorin::benchmark_arguments(given_facts_from(none_learned()), {}), Args{});

  LaunchFacts vbs_off;
  vbs_off.vbs.value = 0;
  vbs_off.power_plan.value = "";
  // A plan without a name gives the benchmark nothing to judge.
  EXPECT_EQ(talvorin::benchmark_arguments(given_facts_from(vbs_off), {}), (Args{"--vbs=0"}));
}

TEST(DescribeFacts, TheLineOnStderr) {
  LaunchFacts mixed = none_learned();
  mixed.power_plan.value = "\xE5\xB9\xB3\xE8\xA1\xA1";
  LaunchFacts awkward_name = all_learned();
  awkward_name.power_plan.value = "My \"fast\" plan\\\x01";
  LaunchFacts empty_name = all_learned();
  empty_name.power_plan.value = "";

  EXPECT_EQ(talvorin::describe_facts(all_learned()),
            "talvorin-launch: passing --vbs=2 --power=Balanced --ram-mhz=2133\n");
  EXPECT_EQ(talvorin::describe_facts(none_learned()),
            "talvorin-launch: passing nothing; not learned: VBS state (only Windows has it), power "
            "plan (no "
            "/sys/firmware/acpi/platform_profile), RAM clock (/sys/firmware/dmi/tables/DMI is "
            "readable by root "
            "only)\n");
  EXPECT_EQ(talvorin::describe_facts(mixed),
            "talvorin-launch: passing --power=\xE5\xB9\xB3\xE8\xA1\xA1; not learned: VBS state "
            "(only Windows has "
            "it), RAM clock (/sys/firmware/dmi/tables/DMI is readable by root only)\n");
  EXPECT_EQ(talvorin::describe_facts(awkward_name),
            "talvorin-launch: passing --vbs=2 --power=\"My \\\"fast\\\" plan\\\\\\x01\" "
            "--ram-mhz=2133\n");
  EXPECT_EQ(talvorin::describe_facts(empty_name),
            "talvorin-launch: passing --vbs=2 --power=\"\" --ram-mhz=2133\n");

  // Bytes that are not printable UTF-8 are shown escaped; printable
  // characters of any length pass unchanged.
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"\xF0\x9F\x9A\x80 fast", "\"\xF0\x9F\x9A\x80 fast\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad\xFF", "\"bad\\xFF\""},
      {"cut\xE5\xB9", "\"cut\\xE5\\xB9\""},
      {"long\xC0\xAF", "\"long\\xC0\\xAF\""},
      {"half\xED\xA0\x80", "\"half\\xED\\xA0\\x80\""},
      {"c1\xC2\x9Bz", "\"c1\\xC2\\x9Bz\""},
      {"esc\x1B[31m", "\"esc\\x1B[31m\""},
      {"del\x7F", "\"del\\x7F\""},
  };
  for (const Case& c : cases) {
    LaunchFacts facts = all_learned();
    facts.power_plan.value = c.name;
    EXPECT_EQ(talvorin::describe_facts(facts),
              "talvorin-launch: passing --vbs=2 --power=" + c.shown + " --ram-mhz=2133\n")
        << c.shown;
  }
}

TEST(PowerPlanFromProfile, ProfileTexts) {
  struct Case {
    std::string text;
    std::optional<std::string> plan;
  };
  const Case cases[] = {
      {"balanced\n", "Balanced"},
      {"balanced", "Balanced"},
      {"performance\n", "performance"},
      {"balanced-performance\n", "balanced-performance"},
      {"low-power\n", "low-power"},
      {"  quiet \r\n", "quiet"},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"bal\x01"
       "anced\n",
       "bal\x01"
       "anced"},
      {"perf\xFF\n", "perf\xFF"},
      {std::string("bal\0anced\n", 10), std::nullopt},
      {std::string(64, 'p'), std::string(64, 'p')},
      {std::string(65, 'p'), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(talvorin::power_plan_from_profile(c.text), c.plan) << c.text;
  }
}

TEST(MemoryClockFact, PlausibleSpeedsOnly) {
  struct Case {
    std::int32_t speed;
    std::optional<std::int32_t> passed;
    std::string why_not;
  };
  const Case cases[] = {
      {0, std::nullopt, "no memory speed in the table"},
      {1, std::nullopt, "implausible memory speed 1 MT/s in the table"},
      {99, std::nullopt, "implausible memory speed 99 MT/s in the table"},
      {100, 100, ""},
      {2133, 2133, ""},
      {20000, 20000, ""},
      {20001, std::nullopt, "implausible memory speed 20001 MT/s in the table"},
      {0x7FFF'FFFF, std::nullopt, "implausible memory speed 2147483647 MT/s in the table"},
  };
  for (const Case& c : cases) {
    const auto fact = talvorin::memory_clock_fact(c.speed, "the table");
    EXPECT_EQ(fact.value, c.passed) << c.speed;
    EXPECT_EQ(fact.why_not, c.why_not) << c.speed;
  }
}

// The launcher shows a plan name byte for byte, as the benchmark gets it:
// what the reports drop or replace, its line escapes.
TEST(DescribeFacts, ShowsHostilePlanNamesEscaped) {
  for (const talvorin::test::HostileName& c : talvorin::test::hostile_names()) {
    LaunchFacts facts = all_learned();
    facts.power_plan.value = c.name;
    EXPECT_EQ(talvorin::describe_facts(facts),
              "talvorin-launch: passing --vbs=2 --power=" + c.shell_quoted + " --ram-mhz=2133\n")
        << c.what;
  }
}
