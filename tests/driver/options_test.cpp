#include "driver/options.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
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

TEST(ReadCommandLine, ListsTheArgumentsThatMatchNoOption) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string_view> ignored;
  };
  const Case cases[] = {
      {{"--json", "--runs", "3", "--runs=2", "--vbs=1", "--power=", "--ram-mhz=3200"}, {}},
      {{"--jsno", "--json", "--JSON"}, {"--jsno", "--JSON"}},
      {{"--runs", "--help"}, {}},  // consumed as the run count
      {{"--help", "--version"}, {"--help", "--version"}},
      {{"", "-", "--runs"}, {"", "-", "--runs"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args).options.ignored, c.ignored) << c.args.size() << " arguments";
  }
}

TEST(IgnoredArgumentNote, NamesTheArgumentOnOneLine) {
  EXPECT_EQ(ignored_argument_note("--jsno"),
            "talvorin: note: ignored \"--jsno\", which matches no option; talvorin --help "
            "lists them");
  // Valid UTF-8 reads as typed; what would drive a terminal or break the
  // line is shown byte for byte.
  EXPECT_EQ(ignored_argument_note("--pwoer=\xE5\xB9\xB3\xE8\xA1\xA1"),
            "talvorin: note: ignored \"--pwoer=\xE5\xB9\xB3\xE8\xA1\xA1\", which matches no "
            "option; talvorin --help lists them");
  EXPECT_EQ(ignored_argument_note("a\nb\x1b[2J\x7f \xC3\xA9~\xE2\x80\xAE\xFF\""),
            "talvorin: note: ignored \"a\\x0Ab\\x1B[2J\\x7F \xC3\xA9~\\xE2\\x80\\xAE\\xFF\\\"\", "
            "which matches no option; talvorin --help lists them");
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
