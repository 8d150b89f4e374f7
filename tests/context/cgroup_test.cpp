#include "context/cgroup.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temporary_file_tree.hpp"

namespace talvorin {

namespace {

using Files = TemporaryFileTree::Files;

// The mounts of a cgroup v1 machine with cpu and cpuacct mounted together,
// and the mount of a pure cgroup v2 machine.
constexpr const char* v1_mountinfo =
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "31 25 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup "
    "rw,cpu,cpuacct\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
constexpr const char* v2_mountinfo =
    "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

Files with(Files files, const Files& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// A v1 machine with this process in /jobs/42 of the memory and cpu hierarchies.
Files v1_machine() {
  return {{"proc/self/mountinfo", v1_mountinfo},
          {"proc/self/cgroup", "5:memory:/jobs/42\n3:cpu,cpuacct:/jobs/42\n0::/\n"}};
}

// A v2 machine with this process in /work.slice/job.
Files v2_machine() {
  return {{"proc/self/mountinfo", v2_mountinfo}, {"proc/self/cgroup", "0::/work.slice/job\n"}};
}

constexpr std::uint64_t mib = 1 << 20;

}  // namespace

TEST(ParseCgroupMounts, ReadsCgroupMountsOnly) {
  const std::vector<CgroupMount> mounts =
      parse_cgroup_mounts(std::string(v1_mountinfo) +
                          "50 31 0:40 /a\\040b /mnt/with\\040space rw - cgroup cgroup rw,pids\n"
                          "broken line\n51 31 0:41 / /x rw -\n");
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[0].mount_point, "/sys/fs/cgroup/cpu,cpuacct");
  EXPECT_EQ(mounts[0].super_options, "rw,cpu,cpuacct");
  EXPECT_FALSE(mounts[0].unified);
  EXPECT_TRUE(mounts[2].unified);
  EXPECT_EQ(mounts[3].root, "/a b");
  EXPECT_EQ(mounts[3].mount_point, "/mnt/with space");
}

TEST(ParseCgroupMounts, LeavesOutMountsThatOthersHide) {
  // A cgroup stacked over the memory mount (parent 35, same point) hides it;
  // a tmpfs laid over /sys/fs/cgroup later hides every mount below it.
  const std::vector<CgroupMount> stacked =
      parse_cgroup_mounts(std::string(v1_mountinfo) +
                          "70 35 0:32 /jobs /sys/fs/cgroup/memory rw - cgroup cgroup "
                          "rw,memory\n");
  ASSERT_EQ(stacked.size(), 3u);
  EXPECT_EQ(stacked[1].mount_point, "/sys/fs/cgroup/unified");
  EXPECT_EQ(stacked[2].root, "/jobs");
  EXPECT_TRUE(parse_cgroup_mounts(std::string(v1_mountinfo) +
                                  "80 25 0:50 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n")
                  .empty());
}

TEST(CgroupPath, FromTheProcessCgroupUpToTheMount) {
  const TemporaryFileTree v1(v1_machine());
  const CgroupPath memory = cgroup_path(v1.path(), "memory");
  EXPECT_FALSE(memory.unified);
  EXPECT_EQ(memory.innermost_first,
            (std::vector<std::filesystem::path>{v1.path() / "sys/fs/cgroup/memory/jobs/42",
                                                v1.path() / "sys/fs/cgroup/memory/jobs",
                                                v1.path() / "sys/fs/cgroup/memory"}));
  EXPECT_EQ(cgroup_path(v1.path(), "cpu").innermost_first.front(),
            v1.path() / "sys/fs/cgroup/cpu,cpuacct/jobs/42");

  const TemporaryFileTree v2(v2_machine());
  const CgroupPath unified = cgroup_path(v2.path(), "memory");
  EXPECT_TRUE(unified.unified);
  EXPECT_EQ(unified.innermost_first.size(), 3u);
  EXPECT_EQ(unified.innermost_first.front(), v2.path() / "sys/fs/cgroup/work.slice/job");
}

TEST(CgroupPath, PlacesOnlyPathsUnderTheMountedRoot) {
  struct Case {
    const char* mount_root;
    const char* cgroup;
    std::size_t directories;  // 0: not placed
  };
  const Case cases[] = {
      {"/docker/abc", "/docker/abc", 1},  // a container sees its own cgroup mounted
      {"/docker/abc", "/docker/abc/inner", 2},
      {"/docker/abc", "/docker/abcd", 0},
      {"/docker/abc", "/other", 0},
      {"/", "/a/../../etc", 0},
  };
  for (const Case& c : cases) {
    const TemporaryFileTree root(
        {{"proc/self/mountinfo", std::string("35 31 0:32 ") + c.mount_root +
                                     " /sys/fs/cgroup/memory rw - cgroup "
                                     "cgroup rw,memory\n"},
         {"proc/self/cgroup", std::string("5:memory:") + c.cgroup + "\n"}});
    EXPECT_EQ(cgroup_path(root.path(), "memory").innermost_first.size(), c.directories)
        << c.mount_root << " " << c.cgroup;
  }
}

TEST(CgroupMemoryHeadroom, SmallestRoomOnThePath) {
  struct Case {
    const char* name;
    Files files;
    std::optional<std::uint64_t> headroom;
  };
  const std::string v1_job = "sys/fs/cgroup/memory/jobs/42/";
  const std::string v2_job = "sys/fs/cgroup/work.slice/job/";
  const std::string v2_parent = "sys/fs/cgroup/work.slice/";
  const Case cases[] = {
      {"v1, less the inactive file cache",
       with(v1_machine(), {{v1_job + "memory.limit_in_bytes", "209715200\n"},
                           {v1_job + "memory.usage_in_bytes", "12000000\n"},
                           {v1_job + "memory.stat",
                            "cache 5000\ninactive_file 7\n"
                            "total_inactive_file 2000000\n"},
                           {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
                           {"sys/fs/cgroup/memory/memory.usage_in_bytes", "5000000000\n"}}),
       209715200 - 10000000},
      {"v1, usage above the limit",
       with(v1_machine(), {{v1_job + "memory.limit_in_bytes", "1000\n"},
                           {v1_job + "memory.usage_in_bytes", "5000\n"}}),
       0},
      {"v2",
       with(v2_machine(),
            {{v2_job + "memory.max", "419430400\n"}, {v2_job + "memory.current", "1000000\n"}}),
       400 * mib - 1000000},
      {"nested v2, the parent tighter",
       with(v2_machine(), {{v2_job + "memory.max", "419430400\n"},
                           {v2_job + "memory.current", "1000000\n"},
                           {v2_parent + "memory.max", "314572800\n"},
                           {v2_parent + "memory.current", "157286400\n"},
                           {v2_parent + "memory.stat", "anon 1\ninactive_file 10485760\n"}}),
       160 * mib},
      {"v2, max means no limit",
       with(v2_machine(),
            {{v2_job + "memory.max", "max\n"}, {v2_job + "memory.current", "1000000\n"}}),
       std::nullopt},
      {"v2, a limit that does not parse",
       with(v2_machine(), {{v2_job + "memory.max", "12abc\n"}, {v2_job + "memory.current", "1\n"}}),
       std::nullopt},
      {"no usage to subtract", with(v2_machine(), {{v2_job + "memory.max", "1000\n"}}),
       std::nullopt},
      {"no cgroup files at all", v1_machine(), std::nullopt},
      {"no /proc", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const TemporaryFileTree root(c.files);
    EXPECT_EQ(cgroup_memory_headroom(root.path()), c.headroom) << c.name;
  }
}

TEST(CgroupCpuQuota, TightestQuotaInProcessors) {
  struct Case {
    const char* name;
    Files files;
    double processors;  // 0: no quota
    std::string source;
  };
  const std::string v1_job = "sys/fs/cgroup/cpu,cpuacct/jobs/42/";
  const std::string v2_job = "sys/fs/cgroup/work.slice/job/";
  const Case cases[] = {
      {"v1",
       with(v1_machine(), {{v1_job + "cpu.cfs_quota_us", "150000\n"},
                           {v1_job + "cpu.cfs_period_us", "100000\n"}}),
       1.5, "cgroup cpu.cfs_quota_us"},
      {"v1, -1 is no quota",
       with(v1_machine(),
            {{v1_job + "cpu.cfs_quota_us", "-1\n"}, {v1_job + "cpu.cfs_period_us", "100000\n"}}),
       0, ""},
      {"v2", with(v2_machine(), {{v2_job + "cpu.max", "50000 100000\n"}}), 0.5, "cgroup cpu.max"},
      {"v2, max is no quota", with(v2_machine(), {{v2_job + "cpu.max", "max 100000\n"}}), 0, ""},
      {"nested v2, the parent tighter",
       with(v2_machine(), {{v2_job + "cpu.max", "300000 100000\n"},
                           {"sys/fs/cgroup/work.slice/cpu.max", "100000 50000\n"}}),
       2, "cgroup cpu.max"},
      {"v2, a zero period", with(v2_machine(), {{v2_job + "cpu.max", "100000 0\n"}}), 0, ""},
      {"v2, one field", with(v2_machine(), {{v2_job + "cpu.max", "100000\n"}}), 0, ""},
  };
  for (const Case& c : cases) {
    const TemporaryFileTree root(c.files);
    const std::optional<CpuQuota> quota = cgroup_cpu_quota(root.path());
    if (c.processors == 0) {
      EXPECT_FALSE(quota) << c.name;
      continue;
    }
    ASSERT_TRUE(quota) << c.name;
    EXPECT_DOUBLE_EQ(quota->processors, c.processors) << c.name;
    EXPECT_EQ(quota->source, c.source) << c.name;
  }
}

// Layouts that containers and batch systems make, each with the limits the
// run must see. The Docker lines are as a container on a cgroup v1 host shows
// them.
TEST(CgroupLayouts, TheLimitsThatHoldTheProcess) {
  struct Case {
    const char* name;
    Files files;
    std::optional<std::uint64_t> headroom;
    double processors;  // 0: no quota
  };
  const std::string docker =
      "/docker/c33988ec7651ebc867cb24755eaf637a6734088bc7eef59d5799293a9e5450f7";
  const std::string docker_mountinfo =
      "515 510 0:89 / /sys ro,nosuid,nodev,noexec,relatime - sysfs sysfs ro\n"
      "516 515 0:90 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime - tmpfs tmpfs "
      "rw,mode=755,inode64\n"
      "518 516 0:31 " +
      docker +
      " /sys/fs/cgroup/memory ro,nosuid,nodev,noexec,relatime "
      "master:15 - cgroup cgroup rw,memory\n"
      "520 516 0:33 " +
      docker +
      " /sys/fs/cgroup/cpu,cpuacct ro,nosuid,nodev,noexec,relatime "
      "master:17 - cgroup cgroup rw,cpu,cpuacct\n";
  const std::string no_limit = "9223372036854771712\n";
  const std::string v1_job = "sys/fs/cgroup/memory/jobs/42/";
  const std::string v2_job = "sys/fs/cgroup/work.slice/job/";
  const std::string v2_parent = "sys/fs/cgroup/work.slice/";
  const Files v1_job_limit = {{v1_job + "memory.limit_in_bytes", "209715200\n"},
                              {v1_job + "memory.usage_in_bytes", "9715200\n"},
                              {"sys/fs/cgroup/cpu,cpuacct/jobs/42/cpu.cfs_quota_us", "150000\n"},
                              {"sys/fs/cgroup/cpu,cpuacct/jobs/42/cpu.cfs_period_us", "100000\n"}};
  const Case cases[] = {
      {"Docker on v1: a 250 MiB limit on a parent above the bind mount",
       {{"proc/self/mountinfo", docker_mountinfo},
        {"proc/self/cgroup", "12:memory:" + docker + "\n4:cpu,cpuacct:" + docker + "\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", no_limit},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "10485760\n"},
        {"sys/fs/cgroup/memory/memory.stat",
         "cache 2818048\nrss 90112\nhierarchical_memory_limit 262144000\n"
         "hierarchical_memsw_limit 9223372036854771712\ntotal_inactive_file 0\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "50000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       250 * mib - 10485760,
       0.5},
      {"v1, a memory-and-swap limit tighter than the memory limit's room",
       with(v1_machine(), {{v1_job + "memory.limit_in_bytes", "209715200\n"},
                           {v1_job + "memory.usage_in_bytes", "9715200\n"},
                           {v1_job + "memory.memsw.limit_in_bytes", "314572800\n"},
                           {v1_job + "memory.memsw.usage_in_bytes", "214572800\n"}}),
       100000000, 0},
      {"v1, another cgroup bind-mounted later in both hierarchies",
       with({{"proc/self/mountinfo",
              std::string(v1_mountinfo) +
                  "60 25 0:32 /other /mnt/other rw - cgroup cgroup rw,memory\n"
                  "61 25 0:29 /other /mnt/other-cpu rw - cgroup cgroup rw,cpu,cpuacct\n"},
             {"proc/self/cgroup", "5:memory:/jobs/42\n3:cpu,cpuacct:/jobs/42\n0::/\n"}},
            v1_job_limit),
       200000000, 1.5},
      {"v1, a mount of /jobs stacked over the whole hierarchy's",
       {{"proc/self/mountinfo",
         std::string(v1_mountinfo) +
             "70 35 0:32 /jobs /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
        {"proc/self/cgroup", "5:memory:/jobs/42\n"},
        {"sys/fs/cgroup/memory/42/memory.limit_in_bytes", "104857600\n"},
        {"sys/fs/cgroup/memory/42/memory.usage_in_bytes", "0\n"}},
       100 * mib,
       0},
      {"v2 nested, memory.high on the parent",
       with(v2_machine(), {{v2_job + "memory.max", "419430400\n"},
                           {v2_job + "memory.current", "1000000\n"},
                           {v2_parent + "memory.max", "max\n"},
                           {v2_parent + "memory.high", "314572800\n"},
                           {v2_parent + "memory.current", "104857600\n"},
                           {v2_parent + "cpu.max", "150000 100000\n"}}),
       200 * mib, 1.5},
      {"v2, the process's cgroup already removed",
       {{"proc/self/mountinfo", v2_mountinfo},
        {"proc/self/cgroup", "0::/work.slice/job (deleted)\n"},
        {v2_parent + "memory.max", "314572800\n"},
        {v2_parent + "memory.current", "104857600\n"}},
       200 * mib,
       0},
      {"v2, a cgroup above the namespace's root is not under the mount",
       {{"proc/self/mountinfo", v2_mountinfo},
        {"proc/self/cgroup", "0::/../sibling\n"},
        {"sys/fs/sibling/memory.max", "1000\n"},
        {"sys/fs/sibling/memory.current", "0\n"},
        {"sys/fs/cgroup/memory.max", "1000\n"},
        {"sys/fs/cgroup/memory.current", "0\n"}},
       std::nullopt,
       0},
      {"v2, the mount's root above the namespace's root too",
       {{"proc/self/mountinfo",
         "30 25 0:26 /.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n"},
        {"proc/self/cgroup", "0::/../sibling/./task/..\n"},
        {"sys/fs/cgroup/sibling/memory.max", "104857600\n"},
        {"sys/fs/cgroup/sibling/memory.current", "0\n"}},
       100 * mib,
       0},
      {"no cgroup file system mounted",
       with({{"proc/self/mountinfo", "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"},
             {"proc/self/cgroup", "5:memory:/jobs/42\n3:cpu,cpuacct:/jobs/42\n"}},
            v1_job_limit),
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const TemporaryFileTree root(c.files);
    EXPECT_EQ(cgroup_memory_headroom(root.path()), c.headroom) << c.name;
    const std::optional<CpuQuota> quota = cgroup_cpu_quota(root.path());
    EXPECT_EQ(quota ? quota->processors : 0, c.processors) << c.name;
  }
}

TEST(CgroupFiles, AnOverlongFileMeansNoLimitKnown) {
  const TemporaryFileTree root(
      with(v2_machine(), {{"sys/fs/cgroup/work.slice/job/memory.max", std::string(70000, '1')},
                          {"sys/fs/cgroup/work.slice/job/memory.current", "1\n"}}));
  EXPECT_EQ(cgroup_memory_headroom(root.path()), std::nullopt);
}

}  // namespace talvorin
