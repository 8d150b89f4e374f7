#include "driver/run.hpp"
#include "driver/scoring.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

// Recording fakes of the kernels: each call is logged, and the bandwidth
// answers from a table keyed by thread count.
struct FakeKernels {
  std::vector<std::string> calls;
  std::array<double, 64> gbs_by_threads{};

  RunResult run(std::int32_t logical_cpus) {
    calls.clear();
    const Kernels kernels{
        [this](std::uint64_t element_count, std::uint64_t steps) {
          calls.push_back("latency " + std::to_string(element_count) + " " + std::to_string(steps));
          const double n = static_cast<double>(element_count);
          return LatencyResult{n / 1e6, 1000.0 / (n / 1e6), n};
        },
        [this](std::uint64_t element_count, std::int32_t threads, std::int32_t reps) {
          calls.push_back("stream " + std::to_string(element_count) + " " +
                          std::to_string(threads) + " " + std::to_string(reps));
          return StreamResult{gbs_by_threads[static_cast<std::size_t>(threads)], 1.0 / threads,
                              100.0 + threads};
        },
        [this](std::uint64_t warmup_iterations, std::uint64_t iterations) {
          calls.push_back("simplex " + std::to_string(warmup_iterations) + " " +
                          std::to_string(iterations));
          return SimplexResult{500.0, 0.16, 7.0};
        },
    };
    return run_once(logical_cpus, kernels);
  }
};

// Kernels that answer with the checksums every correct build computes for a
// run's sizes, except that the kernel named `wrong` (matched by its first
// call's text) answers 1 more.
Kernels kernels_with_checksums(const std::string& wrong) {
  auto off = [wrong](const std::string& call) { return call == wrong ? 1.0 : 0.0; };
  return Kernels{
      [off](std::uint64_t element_count, std::uint64_t) {
        const double known = element_count == 32'768      ? 30443339.535051554
                             : element_count == 1'048'576 ? 21912056.469864484
                                                          : 21116849.963192943;
        return LatencyResult{1.0, 1.0, known + off("latency " + std::to_string(element_count))};
      },
      [off](std::uint64_t, std::int32_t threads, std::int32_t) {
        const std::string call = threads == 1 ? "stream 1" : "stream many";
        return StreamResult{static_cast<double>(threads), 1.0, 21.251806065300002 + off(call)};
      },
      [off](std::uint64_t, std::uint64_t) {
        return SimplexResult{500.0, 0.16, 21250.126351180414 + off("simplex")};
      },
  };
}

RunResult scored(double score) {
  RunResult r;
  r.score = score;
  return r;
}

}  // namespace

TEST(RunOnce, CallsTheKernelsInOrderWithTheirSizes) {
  FakeKernels fake;
  fake.gbs_by_threads.fill(10.0);
  fake.run(6);
  const std::vector<std::string> expected = {
      "latency 32768 30000000", "latency 1048576 20000000", "latency 8388608 12000000",
      "stream 12500000 1 5",    "stream 12500000 4 6",      "stream 12500000 6 6",
      "simplex 5000 80000",
  };
  EXPECT_EQ(fake.calls, expected);
}

TEST(RunOnce, OneProcessorMakesNoSweepAndCopiesTheSingleThreadPass) {
  FakeKernels fake;
  fake.gbs_by_threads.fill(10.0);
  const RunResult r = fake.run(1);
  EXPECT_EQ(fake.calls.size(), 5u);
  EXPECT_EQ(r.stream_best_threads, 1);
  EXPECT_EQ(r.stream_mt.gbs, r.stream_1t.gbs);
  EXPECT_EQ(r.stream_mt.seconds, r.stream_1t.seconds);
  EXPECT_EQ(r.stream_mt.checksum, r.stream_1t.checksum);
}

TEST(RunOnce, BestSweepPassWinsAndTiesKeepTheSmallerCount) {
  FakeKernels fake;
  fake.gbs_by_threads[1] = 10.0;
  fake.gbs_by_threads[4] = 30.0;
  fake.gbs_by_threads[8] = 30.0;
  fake.gbs_by_threads[12] = 29.0;
  fake.gbs_by_threads[16] = 12.0;
  RunResult r = fake.run(16);
  EXPECT_EQ(r.stream_best_threads, 4);
  EXPECT_EQ(r.stream_mt.gbs, 30.0);
  EXPECT_EQ(r.stream_mt.checksum, 104.0);
  EXPECT_EQ(r.stream_1t.gbs, 10.0);

  // No sweep pass beats one thread: the single-thread pass stands.
  fake.gbs_by_threads.fill(5.0);
  fake.gbs_by_threads[1] = 10.0;
  r = fake.run(16);
  EXPECT_EQ(r.stream_best_threads, 1);
  EXPECT_EQ(r.stream_mt.checksum, r.stream_1t.checksum);
}

TEST(RunOnce, ScoresFromTheHeadlineMeasurements) {
  FakeKernels fake;
  fake.gbs_by_threads.fill(50.0);
  const RunResult r = fake.run(2);
  EXPECT_EQ(r.simplex_score, 100.0);  // 500 k-iter/s
  EXPECT_EQ(r.stream_score, 100.0);   // 50 GB/s
  // The gather fake answers 953.67 M/s for the 8 MB set, 15.89 times the
  // reference.
  EXPECT_DOUBLE_EQ(r.gather_score, 1589.4571940104167);
  EXPECT_EQ(r.score, composite_score(r.gather_score, r.simplex_score, r.stream_score));
}

TEST(SummarizeRuns, PeakIsTheEarliestHighestScore) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> scores;
    std::size_t peak;
    double score_min;
    double score_max;
  };
  const Case cases[] = {
      {"one run", {42}, 0, 42, 42},
      {"a tie", {80, 95, 60, 95}, 1, 60, 95},
      {"not a number in the middle", {70, nan, 90}, 2, 70, 90},
      {"not a number first", {nan, 70, 90}, 2, 70, 90},
      {"not a number first and last", {nan, nan, 50, nan}, 2, 50, 50},
      {"an infinite score",
       {70, std::numeric_limits<double>::infinity(), 90},
       1,
       70,
       std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    std::vector<RunResult> runs;
    for (const double score : c.scores) runs.push_back(scored(score));
    const RunSummary s = summarize_runs(runs);
    EXPECT_EQ(s.peak, c.peak) << c.name;
    EXPECT_EQ(s.score_min, c.score_min) << c.name;
    EXPECT_EQ(s.score_max, c.score_max) << c.name;
  }
}

TEST(SummarizeRuns, NoScoreANumberKeepsTheFirstRun) {
  const std::vector<RunResult> runs = {scored(std::nan("")), scored(std::nan(""))};
  const RunSummary s = summarize_runs(runs);
  EXPECT_EQ(s.peak, 0u);
  EXPECT_TRUE(std::isnan(s.score_min));
  EXPECT_TRUE(std::isnan(s.score_max));
}

TEST(RequireKnownChecksums, AcceptsTheKnownValuesAndNamesTheFirstKernelThatDiffers) {
  EXPECT_NO_THROW(require_known_checksums(run_once(8, kernels_with_checksums(""))));
  struct Case {
    std::string wrong_call;
    std::string named;
  };
  const Case cases[] = {
      {"latency 32768",
       "the L2 pointer chase computed checksum 30443340.535051554 instead of "
       "30443339.535051554"},
      {"latency 1048576", "the 8 MB gather computed"},
      {"latency 8388608", "the DRAM pointer chase computed"},
      {"stream 1",
       "the single-thread triad computed checksum 22.251806065300002 instead of "
       "21.251806065300002"},
      {"stream many", "the multi-thread triad computed"},
      {"simplex",
       "the simplex computed checksum 21251.126351180414 instead of "
       "21250.126351180414: this build or this machine computes wrongly, so no "
       "figures are reported"},
  };
  for (const Case& c : cases) {
    try {
      require_known_checksums(run_once(8, kernels_with_checksums(c.wrong_call)));
      ADD_FAILURE() << c.wrong_call << " passed";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.named, 0), 0u) << e.what();
    }
  }
}

}  // namespace talvorin
