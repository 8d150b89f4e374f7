#include "report/warnings.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

// A fast machine with nothing to warn about.
RunResult fast_peak() {
  RunResult r;
  r.stream_mt.gbs = 60;
  r.gather_8mb.ns = 9;
  return r;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(BuildWarnings, NothingForDefaultsOnAFastMachine) {
  EXPECT_EQ(build_warnings(SystemInfo{}, fast_peak()), Texts{});
}

TEST(BuildWarnings, LauncherFacts) {
  struct Case {
    std::int32_t vbs;
    std::string power_plan;
    std::int32_t memory_mts;
    Texts warnings;
  };
  const Case cases[] = {
      {2, "", 0, {"Windows VBS=2"}},
      {1, "", 0, {}},
      {3, "", 0, {}},
      {-1, "Balanced", 0, {"Balanced power plan"}},
      {-1, "My Balanced plan", 0, {"Balanced power plan"}},
      {-1, "balanced", 0, {}},
      {-1, "High performance", 0, {}},
      {-1, "\xE5\xB9\xB3\xE8\xA1\xA1", 0, {"Balanced power plan"}},
      {-1, "x\xE5\xB9\xB3\xE8\xA1\xA1 Balanced", 0, {"Balanced power plan"}},
      {-1, "\xE5\xB9\xB3\xE8\xA1", 0, {}},
      {-1, "", 2400, {"Low RAM clock (2400 MHz)"}},
      {-1, "", 1, {"Low RAM clock (1 MHz)"}},
      {-1, "", 2401, {}},
      {-1, "", 0, {}},
      {-1, "", -2400, {}},
  };
  for (const Case& c : cases) {
    SystemInfo info;
    info.vbs = c.vbs;
    info.power_plan = c.power_plan;
    info.memory_mts = c.memory_mts;
    EXPECT_EQ(build_warnings(info, fast_peak()), c.warnings)
        << c.vbs << " '" << c.power_plan << "' " << c.memory_mts;
  }
}

TEST(BuildWarnings, MeasurementsCompareUnroundedAndPrintRounded) {
  struct Case {
    double gbs, ns;
    Texts warnings;
  };
  const Case cases[] = {
      {35, 15, {}},
      {34.96, 15, {"Low memory BW (35.0 GB/s)"}},
      {35, 15.04, {"High 8MB latency (15.0 ns)"}},
      {0.0, 1000.25, {"Low memory BW (0.0 GB/s)", "High 8MB latency (1000.2 ns)"}},
      {std::nan(""), std::nan(""), {}},
  };
  for (const Case& c : cases) {
    RunResult peak;
    peak.stream_mt.gbs = c.gbs;
    peak.gather_8mb.ns = c.ns;
    EXPECT_EQ(build_warnings(SystemInfo{}, peak), c.warnings) << c.gbs << " " << c.ns;
  }
}

TEST(BuildWarnings, AllFiveInOrder) {
  SystemInfo info;
  info.vbs = 2;
  info.power_plan = "Balanced";
  info.memory_mts = 2133;
  RunResult peak;
  peak.stream_mt.gbs = 20.04;
  peak.gather_8mb.ns = 31.26;
  EXPECT_EQ(build_warnings(info, peak),
            (Texts{"Windows VBS=2", "Balanced power plan", "Low RAM clock (2133 MHz)",
                   "Low memory BW (20.0 GB/s)", "High 8MB latency (31.3 ns)"}));
}

}  // namespace talvorin
