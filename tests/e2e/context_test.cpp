#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report_checks.hpp"
#include "subprocess.hpp"

// What the program says on stderr about the conditions of a run: restricted
// processors, a busy processor, warnings in JSON mode, a memory limit.

namespace {

int online_processors() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

std::string restricted_note(int usable, int logical) {
  return "talvorin: note: this process may use " + std::to_string(usable) + " of " +
         std::to_string(logical) +
         " logical processors (CPU affinity); the bandwidth figure is theirs, not the machine's";
}

// Processes that spin on one processor until the object goes away.
class Spinners {
 public:
  Spinners(int count, int cpu) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(static_cast<std::size_t>(cpu), &cpus);
        sched_setaffinity(0, sizeof cpus, &cpus);
        volatile unsigned long turns = 0;
        while (true) turns = turns + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Spinners() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// Removes an empty cgroup; the kernel may take a moment to let go of one
// whose last process has just exited.
void remove_cgroup(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 50 && rmdir(path.c_str()) != 0 && errno == EBUSY; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// A memory cgroup made as a child of this test's own and removed again: v1
// (a "memory" line in /proc/self/cgroup) or v2 with the memory controller
// delegated. `why_not` says why there is none.
class MemoryCgroup {
 public:
  explicit MemoryCgroup(std::uint64_t limit_bytes) {
    if (geteuid() != 0) {
      why_not_ = "needs root to make a memory cgroup";
      return;
    }
    std::filesystem::path own;
    std::string limit_file;
    std::ifstream membership("/proc/self/cgroup");
    for (std::string line; std::getline(membership, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
      const std::string path = line.substr(second + 1);
      if (controllers.find(",memory,") != std::string::npos) {
        own = "/sys/fs/cgroup/memory" + path;
        limit_file = "memory.limit_in_bytes";
      } else if (controllers == ",," && own.empty() &&
                 std::filesystem::exists("/sys/fs/cgroup/cgroup.controllers")) {
        own = "/sys/fs/cgroup" + path;
        limit_file = "memory.max";
      }
    }
    if (own.empty()) {
      why_not_ = "no memory cgroup of this process found in /proc/self/cgroup";
      return;
    }
    const std::filesystem::path child =
        own / ("talvorin-e2e-" + std::to_string(getpid()) + "-" + std::to_string(limit_bytes));
    if (mkdir(child.c_str(), 0755) != 0) {
      why_not_ = "cannot make " + child.string() + ": " + std::strerror(errno);
      return;
    }
    path_ = child;
    limit_file_ = limit_file;
    std::ofstream limit(child / limit_file);
    limit << limit_bytes << std::flush;
    if (!limit) why_not_ = "cannot write " + (child / limit_file).string();
  }
  ~MemoryCgroup() {
    if (!path_.empty()) remove_cgroup(path_);
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  const std::string& why_not() const { return why_not_; }
  std::string procs_file() const { return (path_ / "cgroup.procs").string(); }
  const std::filesystem::path& path() const { return path_; }
  bool v1() const { return limit_file_ == "memory.limit_in_bytes"; }

 private:
  std::filesystem::path path_;
  std::string limit_file_;
  std::string why_not_;
};

// The refusal's line: one line naming the limit, nothing on stdout, exit 1.
void check_refused_by_memory_limit(const Finished& run, const std::string& may_use_prefix) {
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = split_lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_TRUE(lines[0].starts_with("talvorin: this process may use " + may_use_prefix)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" MB (memory cgroup limit), a run needs 320 MB")) << lines[0];
}

}  // namespace

TEST(Notes, OneProcessorOfSeveralGivesTheRestrictedNote) {
  if (online_processors() < 2) GTEST_SKIP() << "one processor: nothing to restrict";
  ProcessSpec spec;
  spec.args = {"--json"};
  spec.only_cpu = 0;
  const Finished run = run_talvorin(spec);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  const std::vector<std::string> lines = split_lines(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], restricted_note(1, online_processors()));
  // The line names the restriction first among what disturbed it.
  const nlohmann::json line = nlohmann::json::parse(run.out);
  ASSERT_TRUE(line.at("disturbed").is_array()) << run.out;
  ASSERT_FALSE(line["disturbed"].empty()) << run.out;
  EXPECT_EQ(line["disturbed"][0], "affinity");
}

TEST(Notes, CompetingLoopsOnTheSameProcessorGiveTheBusyNote) {
  if (online_processors() < 2) GTEST_SKIP() << "one processor: nothing to restrict";
  const Spinners spinners(2, 0);
  ProcessSpec spec;
  spec.only_cpu = 0;
  // Slowed by the loops, yet well inside the test preset's 300 s timeout,
  // which would end the test before any longer allowance ran out.
  const Finished run = run_talvorin(spec, 280);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
  const std::vector<std::string> lines = split_lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0], restricted_note(1, online_processors()));
  EXPECT_TRUE(lines[1].starts_with(busy_note_prefix)) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("; the figures are low")) << lines[1];
  EXPECT_TRUE(run.out.starts_with("TALVORIN | Score: ")) << run.out;
}

TEST(Notes, WarningsOnStderrInJsonMode) {
  ProcessSpec spec;
  spec.args = {"--json", "--power=Balanced", "--ram-mhz=2133"};
  Expected expected;
  expected.is_vm = cpu_reports_hypervisor();
  expected.launcher_warnings = {"Balanced power plan", "Low RAM clock (2133 MHz)"};
  // Warnings and a busy note only; the JSON line keeps all its members.
  check_json_line(run_talvorin(spec), expected);
}

TEST(MemoryLimit, TooLittleFailsBeforeTheFirstRun) {
  const MemoryCgroup cgroup(200u << 20);
  if (!cgroup.why_not().empty()) GTEST_SKIP() << cgroup.why_not();
  ProcessSpec spec;
  spec.cgroup_procs = cgroup.procs_file();
  check_refused_by_memory_limit(run_talvorin(spec), "20");
}

// Before the kernels the program holds a few MB (tools/refusal_footprint.py
// measures it), so even a 16 MiB limit ends in the refusal's line, not in
// the kernel's out-of-memory kill.
TEST(MemoryLimit, SixteenMebibytesAreRefusedToo) {
  const MemoryCgroup cgroup(16u << 20);
  if (!cgroup.why_not().empty()) GTEST_SKIP() << cgroup.why_not();
  ProcessSpec spec;
  spec.args = {"--json"};
  spec.cgroup_procs = cgroup.procs_file();
  check_refused_by_memory_limit(run_talvorin(spec), "1");
}

// Docker on cgroup v1 bind-mounts the container's own cgroup over the memory
// hierarchy, so the limit on its parent is out of sight; memory.stat still
// states it. The test makes that layout in a mount namespace of its own,
// which ends with the test's process: a parent with a 250 MiB limit, its
// child without one mounted over /sys/fs/cgroup/memory, the program in the
// child.
TEST(MemoryLimit, ParentLimitAboveADockerBindMount) {
  const MemoryCgroup parent(250u << 20);
  if (!parent.why_not().empty()) GTEST_SKIP() << parent.why_not();
  if (!parent.v1()) GTEST_SKIP() << "the layout is cgroup v1's and this machine has v2 memory";
  const std::filesystem::path container = parent.path() / "container";
  ASSERT_EQ(mkdir(container.c_str(), 0755), 0) << std::strerror(errno);
  const std::filesystem::path hierarchy = "/sys/fs/cgroup/memory";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(container.c_str(), hierarchy.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    const std::string why = std::strerror(errno);
    remove_cgroup(container);
    GTEST_SKIP() << "cannot bind-mount a cgroup in a mount namespace of its own: " << why;
  }
  ProcessSpec spec;
  spec.cgroup_procs = (hierarchy / "cgroup.procs").string();
  const Finished run = run_talvorin(spec);
  umount(hierarchy.c_str());
  remove_cgroup(container);
  check_refused_by_memory_limit(run, "2");
}

TEST(MemoryLimit, EnoughRuns) {
  const MemoryCgroup cgroup(400u << 20);
  if (!cgroup.why_not().empty()) GTEST_SKIP() << cgroup.why_not();
  ProcessSpec spec;
  spec.args = {"--json"};
  spec.cgroup_procs = cgroup.procs_file();
  Expected expected;
  expected.is_vm = cpu_reports_hypervisor();
  check_json_line(run_talvorin(spec), expected);
}
