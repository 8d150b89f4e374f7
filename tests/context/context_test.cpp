#include "context/context.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

TEST(UsableProcessorsFrom, WindowsMasksAgainstTheLogicalProcessors) {
  struct Case {
    const char* name;
    WindowsAffinity affinity;
    std::int32_t logical_cpus;
    std::int32_t count;
    std::string restricted_by;
  };
  const Case cases[] = {
      {"all of one group", {0xF, 0xF, 0, false, {}, {}}, 4, 4, "CPU affinity"},
      {"an affinity", {0x1, 0xF, 0, false, {}, {}}, 4, 1, "CPU affinity"},
      {"a job's affinity", {0x3, 0xF, 0x3, false, {}, {}}, 4, 2, "job object"},
      {"Windows 11 with an affinity", {0xFF, ~0ULL, 0, true, {}, {}}, 128, 8, "CPU affinity"},
      {"threads in several groups", {0, 0, 0, false, {}, {}}, 128, 128, "CPU affinity"},
      {"never above the logical processors", {0xFF, 0xFF, 0, false, {}, {}}, 4, 4, "CPU affinity"},
  };
  for (const Case& c : cases) {
    const UsableProcessors usable = usable_processors_from(c.affinity, c.logical_cpus);
    EXPECT_EQ(usable.count, c.count) << c.name;
    EXPECT_EQ(usable.restricted_by, c.restricted_by) << c.name;
  }
}

// Machines of several processor groups, with the group table and the
// process's group list as GetActiveProcessorCount and GetProcessGroupAffinity
// give them.
TEST(UsableProcessorsFrom, ProcessorGroups) {
  struct Case {
    const char* name;
    WindowsAffinity affinity;
    std::int32_t logical_cpus;
    std::int32_t count;
    std::string restricted_by;
  };
  const std::vector<std::int32_t> two_by_64{64, 64};
  const Case cases[] = {
      // Windows 11 spans the groups; GetProcessAffinityMask may still report
      // a mask of one group that differs from that group's, which means nothing.
      {"Windows 11, all groups", {~0ULL, ~0ULL, 0, true, two_by_64, {0, 1}}, 128, 128, ""},
      {"Windows 11, all groups, a mask of another group",
       {0xFFFF, ~0ULL, 0, true, two_by_64, {0, 1}},
       128,
       128,
       ""},
      {"Windows 11, threads in several groups, zero masks",
       {0, 0, 0, true, two_by_64, {1, 0}},
       128,
       128,
       ""},
      {"Windows 11 confined to one whole group (start /node)",
       {~0ULL, ~0ULL, 0, true, two_by_64, {1}},
       128,
       64,
       "one processor group"},
      {"Windows 11, 64+16, confined to the small group",
       {0xFFFF, 0xFFFF, 0, true, {64, 16}, {1}},
       80,
       16,
       "one processor group"},
      {"Windows 11, an affinity within one group",
       {0xFF, ~0ULL, 0, true, two_by_64, {0}},
       128,
       8,
       "CPU affinity"},
      {"Windows 11, two of four groups",
       {0, 0, 0, true, {64, 64, 64, 64}, {2, 3}},
       256,
       128,
       "processor groups"},
      // Windows 10 keeps a process in one group, and the sweep puts its
      // workers in all of them.
      {"Windows 10, the whole of one of two groups",
       {~0ULL, ~0ULL, 0, false, two_by_64, {0}},
       128,
       128,
       ""},
      {"Windows 10, an affinity within its group",
       {0xF, ~0ULL, 0, false, two_by_64, {1}},
       128,
       4,
       "CPU affinity"},
      {"one group, the whole of it", {0xFFF, 0xFFF, 0, true, {12}, {0}}, 12, 12, ""},
      {"Windows 11, group list unknown (Wine)",
       {~0ULL, ~0ULL, 0, true, two_by_64, {}},
       128,
       128,
       ""},
      {"a group number beyond the table counts nothing",
       {0, 0, 0, true, two_by_64, {0, 7}},
       128,
       64,
       "processor groups"},
  };
  for (const Case& c : cases) {
    const UsableProcessors usable = usable_processors_from(c.affinity, c.logical_cpus);
    EXPECT_EQ(usable.count, c.count) << c.name;
    // An empty reason: no restriction, so no note.
    if (c.count < c.logical_cpus) {
      EXPECT_EQ(usable.restricted_by, c.restricted_by) << c.name;
    }
  }
}

TEST(QuotaFromJobCpuRate, HardCapsAsProcessorsOfTheMachine) {
  constexpr std::uint32_t enable = 0x1, weight = 0x2, hard_cap = 0x4, notify = 0x8, min_max = 0x10;
  struct Case {
    const char* name;
    JobCpuRateControl control;
    std::int32_t logical_cpus;
    std::optional<double> processors;
  };
  const Case cases[] = {
      {"docker --cpus=2 on 8 processors", {enable | hard_cap, 2'500}, 8, 2.0},
      {"20 % of 4 processors", {enable | hard_cap | notify, 2'000}, 4, 0.8},
      {"MaxRate in the high word", {enable | min_max, (5'000u << 16) | 1'000u}, 16, 8.0},
      {"a cap of the whole machine", {enable | hard_cap, 10'000}, 8, std::nullopt},
      {"no control", {0, 2'500}, 8, std::nullopt},
      {"flags without ENABLE", {hard_cap, 2'500}, 8, std::nullopt},
      {"a weight is relative, not a cap", {enable | weight, 5}, 8, std::nullopt},
      {"a soft rate without HARD_CAP", {enable, 2'500}, 8, std::nullopt},
      {"a zero rate", {enable | hard_cap, 0}, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CpuQuota> quota = quota_from_job_cpu_rate(c.control, c.logical_cpus);
    ASSERT_EQ(quota.has_value(), c.processors.has_value()) << c.name;
    if (!quota) continue;
    EXPECT_DOUBLE_EQ(quota->processors, *c.processors) << c.name;
    EXPECT_STREQ(quota->source, "job object CPU rate") << c.name;
  }
}

TEST(HeadroomFromJobLimits, TheTighterLimitAboveTheCommit) {
  constexpr std::uint32_t process_memory = 0x100, job_memory = 0x200, affinity = 0x10;
  constexpr std::uint64_t gb = 1'000'000'000;
  EXPECT_EQ(headroom_from_job_limits({affinity, gb, gb}, 0), std::nullopt);
  const std::optional<MemoryHeadroom> process =
      headroom_from_job_limits({process_memory, 2 * gb, gb}, 500'000'000);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->bytes, 1'500'000'000u);
  EXPECT_STREQ(process->limited_by, "job object process memory limit");
  const std::optional<MemoryHeadroom> both =
      headroom_from_job_limits({process_memory | job_memory, 2 * gb, gb}, 100'000'000);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->bytes, 900'000'000u);
  EXPECT_STREQ(both->limited_by, "job object memory limit");
  const std::optional<MemoryHeadroom> spent = headroom_from_job_limits({job_memory, 0, gb}, 3 * gb);
  ASSERT_TRUE(spent);
  EXPECT_EQ(spent->bytes, 0u);
}

TEST(MemoryShortfall, NamesBothFiguresInMegabytes) {
  constexpr std::uint64_t needed = 320'000'000;
  EXPECT_EQ(memory_shortfall(std::nullopt, needed), std::nullopt);
  EXPECT_EQ(memory_shortfall(MemoryHeadroom{needed, "memory cgroup limit"}, needed), std::nullopt);
  EXPECT_EQ(memory_shortfall(MemoryHeadroom{209'715'200, "memory cgroup limit"}, needed),
            "this process may use 209 MB (memory cgroup limit), a run needs 320 MB");
  EXPECT_EQ(memory_shortfall(MemoryHeadroom{0, "job object memory limit"}, 300'000'001),
            "this process may use 0 MB (job object memory limit), a run needs 301 MB");
}

}  // namespace talvorin
