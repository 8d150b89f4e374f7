#include "driver/options.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

struct Parsed {
  Options options;
  SystemInfo info;
};

// probed_vm: the probe set is_vm from the hypervisor bit alone, the partition
// unknown, which is where --vbs=2 decides.
Parsed parse(std::vector<const char*> args, bool probed_vm = false) {
  Parsed p;
  p.info.is_vm = probed_vm;
  p.info.vm_by_cpuid_alone = probed_vm;
  p.options = read_command_line(args);
  apply_given_facts(p.options.given, p.info);
  return p;
}

}  // namespace

TEST(ParseLeadingIntSaturating, BehavesLikeTheClassicConversionButSaturates) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"42", 42},
      {"+5", 5},
      {"-17", -17},
      {"-0", 0},
      {"00012", 12},
      {" \t\n\v\f\r-8", -8},
      {"3x", 3},
      {"1 2", 1},
      {" 3", 3},
      {"abc", 0},
      {"-", 0},
      {"+-3", 0},
      {"x3", 0},
      {"2147483647", int_max},
      {"2147483648", int_max},
      {"99999999999", int_max},
      {"-2147483648", int_min},
      {"-2147483649", int_min},
      {"-99999999999999999999999999999999", int_min},
      {std::string(5000, '9'), int_max},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_leading_int_saturating(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(RunCount, StaysWithinOneToTen) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {int_min, 1}, {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {9, 9}, {10, 10}, {11, 10}, {int_max, 10}};
  for (const auto& [requested, runs] : cases) {
    EXPECT_EQ(run_count_from(requested), runs) << requested;
  }
}

TEST(ReadCommandLine, RunCountAndOutputMode) {
  struct Case {
    std::vector<const char*> args;
    bool json;
    std::int32_t runs;
  };
  const Case cases[] = {
      {{}, false, 1},
      {{"--json"}, true, 1},
      {{"--runs=0"}, false, 1},
      {{"--runs=-5"}, false, 1},
      {{"--runs=abc"}, false, 1},
      {{"--runs="}, false, 1},
      {{"--runs", "1"}, false, 1},
      {{"--runs=11"}, false, 10},
      {{"--runs=99999999999"}, false, 10},
      {{"--runs=3x"}, false, 3},
      {{"--runs= 3"}, false, 3},
      {{"--runs", "4"}, false, 4},
      // The value after "--runs" is consumed whatever it is.
      {{"--runs", "--json"}, false, 1},
      {{"--runs", "--runs", "--json"}, true, 1},
      {{"--runs=3", "--runs"}, false, 3},
      {{"--runs"}, false, 1},
      {{"--runs=5", "--runs=2"}, false, 2},
      {{"--json", "--runs", "7"}, true, 7},
      // Exact, case-sensitive matches only; anything else is ignored.
      {{"--JSON"}, false, 1},
      {{"--json=1"}, false, 1},
      {{"--jsonx"}, false, 1},
      {{"-json"}, false, 1},
      {{"--Runs=4"}, false, 1},
      {{"--runs4"}, false, 1},
      {{""}, false, 1},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    std::string joined;
    for (const char* a : c.args) joined += std::string(" ") + a;
    EXPECT_EQ(p.options.json, c.json) << joined;
    EXPECT_EQ(p.options.runs, c.runs) << joined;
  }
}

TEST(ReadCommandLine, LauncherFactsOverwriteTheProbe) {
  const Parsed p = parse({"--vbs=1", "--power=High performance", "--ram-mhz=3200"});
  EXPECT_EQ(p.info.vbs, 1);
  EXPECT_EQ(p.info.power_plan, "High performance");
  EXPECT_EQ(p.info.memory_mts, 3200);

  const Parsed last_wins =
      parse({"--vbs=3", "--vbs=0", "--power=a", "--power=", "--ram-mhz=1", "--ram-mhz=MHz"});
  EXPECT_EQ(last_wins.info.vbs, 0);
  EXPECT_EQ(last_wins.info.power_plan, "");
  EXPECT_EQ(last_wins.info.memory_mts, 0);

  // The plan name is kept byte for byte, spaces and UTF-8 included.
  const Parsed raw = parse({"--power= \xE5\xB9\xB3\xE8\xA1\xA1 =x"});
  EXPECT_EQ(raw.info.power_plan, " \xE5\xB9\xB3\xE8\xA1\xA1 =x");

  const Parsed defaults = parse({"--vbs", "2", "--ram-mhz"});
  EXPECT_EQ(defaults.info.vbs, -1);
  EXPECT_EQ(defaults.info.power_plan, "");
  EXPECT_EQ(defaults.info.memory_mts, 0);
}

TEST(ReadCommandLine, VbsTwoClearsTheHypervisorFlagOnlyWhereCpuidCannotTell) {
  EXPECT_FALSE(parse({"--vbs=2"}, true).info.is_vm);
  EXPECT_FALSE(parse({"--vbs=+2abc"}, true).info.is_vm);
  EXPECT_FALSE(parse({"--vbs=2"}, false).info.is_vm);
  EXPECT_TRUE(parse({"--vbs=2", "--vbs=1"}, true).info.is_vm);
  EXPECT_TRUE(parse({"--vbs=1"}, true).info.is_vm);
  EXPECT_TRUE(parse({"--vbs=3"}, true).info.is_vm);
  EXPECT_TRUE(parse({}, true).info.is_vm);

  // A guest or a nested root partition that CPUID recognised keeps its mark.
  Parsed guest;
  guest.info.is_vm = true;
  apply_given_facts(read_command_line(std::vector<const char*>{"--vbs=2"}).given, guest.info);
  EXPECT_TRUE(guest.info.is_vm);
  EXPECT_EQ(guest.info.vbs, 2);
}

}  // namespace talvorin
