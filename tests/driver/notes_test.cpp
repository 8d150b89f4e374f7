#include "driver/notes.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/busy_limits.hpp"

namespace talvorin {

namespace {

using Texts = std::vector<std::string>;

RunResult with_shares(std::array<double, single_thread_kernel_count> shares) {
  RunResult r;
  r.cpu_share = shares;
  return r;
}

const RunResult quiet_run = with_shares({1.0, 0.99, 0.98, 1.0, 0.97});

Texts notes_of(std::int32_t logical_cpus, const RunResult& peak, const RunContext& context) {
  Texts notes;
  for (const Disturbance& found : find_disturbances(logical_cpus, peak, context)) {
    notes.push_back(found.note);
  }
  return notes;
}

Texts kinds_of(std::int32_t logical_cpus, const RunResult& peak, const RunContext& context) {
  Texts kinds;
  for (const Disturbance& found : find_disturbances(logical_cpus, peak, context)) {
    kinds.push_back(found.kind->name);
  }
  return kinds;
}

RunResult scoring(double score) {
  RunResult r;
  r.score = score;
  return r;
}

RunContext unrestricted(std::int32_t logical_cpus) {
  return RunContext{{logical_cpus, "CPU affinity"}, std::nullopt, 0.42};
}

}  // namespace

TEST(CpuShareBetween, ShareOfTheWallTime) {
  struct Case {
    ThreadClocks before;
    ThreadClocks after;
    double share;
  };
  const Case cases[] = {
      {{0, 0}, {1'000'000'000, 410'000'000}, 0.41},
      {{5, 7}, {200'000'005, 200'000'007}, 1.0},
      {{0, 0}, {100'000'000, 120'000'000}, 1.0},  // CPU time counted in ticks can run ahead
      {{0, -1}, {1'000'000'000, -1}, 1.0},        // no thread clock
      {{0, 0}, {10'000'000, 0}, 1.0},             // too short to judge
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(cpu_share_between(c.before, c.after, 0), c.share);
}

// Windows' thread clock moves in 15.625 ms steps, charging a thread at every
// clock interrupt it is running at. A kernel that runs the whole span, at any
// phase against the interrupts and any length from the shortest judged span
// up to 2 s, must read as clearly not busy.
TEST(CpuShareBetween, AFullyRunningKernelIsNeverBusyOnATickCountingClock) {
  constexpr std::int64_t tick = 15'625'000;
  const std::int64_t shortest = shortest_judged_span_ns(tick);
  EXPECT_EQ(shortest, 93'750'000);
  EXPECT_EQ(shortest_judged_span_ns(0), 50'000'000);
  double lowest = 1.0;
  for (std::int64_t span = shortest; span <= 2'000'000'000; span += 250'000) {
    for (std::int64_t start = 0; start < tick; start += 390'625) {
      const std::int64_t end = start + span;
      const ThreadClocks before{start, start / tick * tick};
      const ThreadClocks after{end, end / tick * tick};
      lowest = std::min(lowest, cpu_share_between(before, after, tick));
    }
  }
  EXPECT_GE(lowest, 6.0 / 7.0 - 1e-3);
  EXPECT_GT(lowest, busy_kernel_share_below + 0.1);

  // Over 62 ms, which the 50 ms floor judged, three ticks give 0.756, a hair
  // from the threshold; now such a span is not judged at all.
  EXPECT_DOUBLE_EQ(cpu_share_between({0, 0}, {62'000'000, 3 * tick}, tick), 1.0);
}

TEST(LowestCpuShare, EarliestOfTheLowest) {
  const LowestShare lowest = lowest_cpu_share(with_shares({0.9, 0.5, 0.8, 0.5, 1.0}));
  EXPECT_EQ(lowest.kernel, 1u);
  EXPECT_DOUBLE_EQ(lowest.share, 0.5);
}

TEST(FindDisturbances, NothingForAQuietUnrestrictedRun) {
  EXPECT_EQ(notes_of(2, quiet_run, unrestricted(2)), Texts{});
  // Unknown counts and quotas above the processors say nothing either.
  EXPECT_EQ(notes_of(2, quiet_run, RunContext{{0, "CPU affinity"}, CpuQuota{2.0, "q"}, {}}),
            Texts{});
}

TEST(FindDisturbances, BusyAtTheThreshold) {
  const double below = busy_kernel_share_below - 0.001;
  EXPECT_EQ(notes_of(2, with_shares({1, 1, 1, 1, busy_kernel_share_below}), unrestricted(2)),
            Texts{});
  EXPECT_EQ(kinds_of(2, with_shares({1, 1, 1, below, 1}), unrestricted(2)), Texts{"busy"});
}

// Each note begins with its kind's start, by which readers of older lines
// find the kind.
TEST(FindDisturbances, EachNoteBeginsWithItsKindsStart) {
  const RunContext all{{2, "job object"}, CpuQuota{1.0, "cgroup cpu.max"}, 11.25};
  const std::vector<Disturbance> found =
      find_disturbances(8, with_shares({1.0, 1.0, 0.25, 1.0, 1.0}), all);
  ASSERT_EQ(found.size(), std::size(run_disturbance_kinds));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].kind, run_disturbance_kinds[i]);
    EXPECT_TRUE(found[i].note.starts_with(std::string("talvorin: note: ") +
                                          run_disturbance_kinds[i]->note_start))
        << found[i].note;
  }
}

TEST(FindDisturbances, Texts) {
  struct Case {
    const char* name;
    std::int32_t logical_cpus;
    RunResult peak;
    RunContext context;
    Texts notes;
  };
  const Case cases[] = {
      {"restricted processors",
       2,
       quiet_run,
       {{1, "CPU affinity"}, std::nullopt, 0.5},
       {"talvorin: note: this process may use 1 of 2 logical processors (CPU affinity); the "
        "bandwidth figure is theirs, not the machine's"}},
      {"a quota of one and a half processors",
       4,
       quiet_run,
       {{4, "CPU affinity"}, CpuQuota{1.5, "cgroup cpu.max"}, std::nullopt},
       {"talvorin: note: a CPU quota of 1.5 processors (cgroup cpu.max) applies; the bandwidth "
        "figure is throttled, not the machine's"}},
      {"a quota below one processor",
       2,
       quiet_run,
       {{2, "CPU affinity"}, CpuQuota{0.25, "cgroup cpu.cfs_quota_us"}, std::nullopt},
       {"talvorin: note: a CPU quota of 0.25 processors (cgroup cpu.cfs_quota_us) applies; every "
        "figure is throttled and low"}},
      {"busy, with a load average",
       2,
       with_shares({1.0, 0.9, 0.95, 0.6, 0.41}),
       unrestricted(2),
       {"talvorin: note: the machine was busy: the simplex kernel had a processor for 41 % of its "
        "wall time, load average 0.42; the figures are low"}},
      {"busy, without a load average",
       2,
       with_shares({0.3, 0.9, 0.95, 0.6, 0.41}),
       {{2, "CPU affinity"}, std::nullopt, std::nullopt},
       {"talvorin: note: the machine was busy: the L2 walk had a processor for 30 % of its wall "
        "time; the figures are low"}},
      {"all three, in order",
       8,
       with_shares({1.0, 1.0, 0.25, 1.0, 1.0}),
       {{2, "job object"}, CpuQuota{1.0, "cgroup cpu.max"}, 11.25},
       {"talvorin: note: this process may use 2 of 8 logical processors (job object); the "
        "bandwidth figure is theirs, not the machine's",
        "talvorin: note: a CPU quota of 1 processor (cgroup cpu.max) applies; the bandwidth "
        "figure is throttled, not the machine's",
        "talvorin: note: the machine was busy: the DRAM walk had a processor for 25 % of its wall "
        "time, load average 11.25; the figures are low"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notes_of(c.logical_cpus, c.peak, c.context), c.notes) << c.name;
  }
}

TEST(RunsSpreadNote, ExactTextBeyondTheBand) {
  const RunResult runs[] = {scoring(93.7), scoring(71.6), scoring(90.0)};
  EXPECT_EQ(runs_spread_note(runs),
            "talvorin: note: the 3 runs' scores spread over 25 % of their median (71.6 to "
            "93.7), more than the 20 % that runs of one quiet machine differ by; the conditions "
            "changed while it ran, so run again when nothing else runs and judge the machine by "
            "several invocations");
}

TEST(RunsSpreadNote, NothingWithinTheBandOrWithoutAJudgement) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> scores;
    bool noted;
  };
  const Case cases[] = {
      {"one run", {50.0}, false},
      {"at the band, over the median of two", {90.0, 110.0}, false},
      {"just beyond it", {90.0, 110.1}, true},
      {"median of an odd count", {80.0, 100.0, 101.0}, true},
      {"a score that is not a number", {10.0, nan, 100.0}, false},
      {"scores of zero", {0.0, 0.0}, false},
  };
  for (const Case& c : cases) {
    std::vector<RunResult> runs;
    for (const double score : c.scores) runs.push_back(scoring(score));
    EXPECT_EQ(runs_spread_note(runs).has_value(), c.noted) << c.name;
  }
}

}  // namespace talvorin
