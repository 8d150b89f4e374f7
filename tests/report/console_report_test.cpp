#include "report/console_report.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_fixture.hpp"

namespace talvorin {

namespace {

const std::string rule = std::string(72, '-') + "\n";

const std::string table =
    "Metric             Value                     Score  Bar\n"
    "Simplex  (1T)      612.3 k-iter/s            122.5  [##########..........]\n"
    "Gather   (8MB)      81.0 M/s (12.3 ns)       135.1  [###########.........]\n"
    "STREAM   (2T)       14.5 GB/s                 29.0  [##..................]\n";

const std::string detail = "Detail: L2 4.2ns | L3 12.3ns | DRAM 95.7ns | STREAM 1T 12.0 GB/s\n";

}  // namespace

TEST(MakeBar, FillsInProportionRoundingHalvesUp) {
  struct Case {
    double value;
    std::string bar;
  };
  const Case cases[] = {
      {0, "[....................]"},
      {-5, "[....................]"},
      {std::nan(""), "[....................]"},
      {0.4, "[....................]"},
      {100, "[########............]"},
      {106.25, "[#########...........]"},  // exactly 8.5 cells
      {118.75, "[##########..........]"},  // exactly 9.5 cells
      {250, "[####################]"},
      {300, "[####################]"},
      {std::numeric_limits<double>::infinity(), "[####################]"},
  };
  for (const Case& c : cases) {
    const std::string bar = make_bar(c.value, 20, 250);
    EXPECT_EQ(bar, c.bar) << c.value;
    EXPECT_EQ(bar.size(), 22u);
  }
  EXPECT_EQ(make_bar(1, 4, 2), "[##..]");
}

TEST(MachineSummary, ShowsTheHybridSplitOnlyWhenBothCountsArePositive) {
  struct Case {
    std::int32_t p_cores, e_cores;
    double mem_gb;
    std::string text;
  };
  const Case cases[] = {
      {0, 0, 31.9, "16T, 32GB"},         {0, 0, 0.0, "16T"},
      {8, 0, 31.9, "16T, 32GB"},         {0, 8, 0.0, "16T"},
      {6, 4, 31.9, "16T (6P+4E), 32GB"}, {6, 4, 0.0, "16T (6P+4E)"},
  };
  for (const Case& c : cases) {
    SystemInfo info;
    info.logical_cpus = 16;
    info.p_cores = c.p_cores;
    info.e_cores = c.e_cores;
    info.mem_gb = c.mem_gb;
    EXPECT_EQ(machine_summary(info), c.text);
  }
}

TEST(ConsoleReport, OneRunWithoutWarnings) {
  const std::string report = format_console_report(fixture_report());
  EXPECT_EQ(report,
            "TALVORIN | Score: 88.8 [C] | Intel(R) Xeon(R) Platinum 8370C CPU @ 2.80GHz (2T, 23GB) "
            "[VM]\n" +
                rule + table + rule + detail + "Warn  : OK\n");
}

TEST(ConsoleReport, SeveralRunsAndWarnings) {
  Report input = fixture_report();
  input.system.is_vm = false;
  input.system.cpu = "Quote\" and back\\slash";
  input.score_min = 80.06;
  input.runs = 3;
  input.warnings = {"Windows VBS=2", "Low memory BW (14.5 GB/s)"};
  const std::string report = format_console_report(input);
  EXPECT_EQ(report, "TALVORIN | Score: 88.8 [C] | Quote\" and back\\slash (2T, 23GB)\n" + rule +
                        table + rule + detail + "Range : 80.1-88.8 (3 runs, peak reported)\n" +
                        "Warn  : Windows VBS=2 ; Low memory BW (14.5 GB/s)\n");
}

TEST(ConsoleReport, ExtremeSubScoresAndOneThread) {
  Report input = fixture_report();
  input.peak.simplex_score = 300;
  input.peak.gather_score = 0.4;
  input.peak.stream_best_threads = 1;
  input.system.mem_gb = 0;
  input.warnings = {"only"};
  const std::string report = format_console_report(input);
  const std::string expected_rows =
      "Simplex  (1T)      612.3 k-iter/s            300.0  [####################]\n"
      "Gather   (8MB)      81.0 M/s (12.3 ns)         0.4  [....................]\n"
      "STREAM   (1T)       14.5 GB/s                 29.0  [##..................]\n";
  EXPECT_NE(report.find("(2T) [VM]\n"), std::string::npos);
  EXPECT_NE(report.find(expected_rows), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with(detail + "Warn  : only\n"));
}

TEST(ConsoleReport, ValueTextsAreCutAtTheirBuffers) {
  Report input = fixture_report();
  input.peak.simplex.kips = 1e30;
  const std::string report = format_console_report(input);
  // 31 digits fill the 32-byte buffer; the decimals and the unit are cut.
  EXPECT_NE(report.find("\nSimplex  (1T)      1000000000000000019884624838656  122.5  ["),
            std::string::npos)
      << report;
}

}  // namespace talvorin
