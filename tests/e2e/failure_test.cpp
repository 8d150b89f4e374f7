#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_checks.hpp"
#include "subprocess.hpp"

namespace {

// User ids that own no process on a test machine, so that a process limit
// counts only the program's own threads; one per test, so that tests run in
// parallel do not count each other's.
constexpr uid_t idle_user = 54321;
constexpr uid_t other_idle_user = 54322;

// One clear line on stderr, nothing on stdout, a non-zero status through
// exit() rather than a signal. A run that failed only after measuring may also
// have noted a busy machine, which a shared machine's neighbours cause at any
// time; that note comes before the fault's line.
void check_failed_cleanly(const Finished& run, const std::string& topic) {
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "; stderr: " << run.err;
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.exit_status, 126) << "the harness could not set up the process";
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
  std::vector<std::string> lines = split_lines(run.err);
  if (lines.size() == 2 && lines[0].starts_with(busy_note_prefix)) lines.erase(lines.begin());
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_TRUE(lines[0].starts_with("talvorin: ")) << run.err;
  EXPECT_NE(lines[0].find(topic), std::string::npos) << run.err;
}

}  // namespace

TEST(Failure, AddressSpaceTooSmallForTheBandwidthArrays) {
  // Room for the latency kernel's largest set (about 100 MB) and for two of
  // the three 100 MB bandwidth arrays, but not for the third.
  ProcessSpec spec;
  spec.address_space_bytes = 256u << 20;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "memory");
}

TEST(Failure, AddressSpaceTooSmallForTheSecondArrayInJsonMode) {
  ProcessSpec spec;
  spec.args = {"--json", "--runs=3"};
  spec.address_space_bytes = 160u << 20;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "memory");
}

TEST(Failure, NoWorkerThreadCanStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run under a user with a process limit";
  // The main thread uses the only task the user may have.
  ProcessSpec spec;
  spec.max_processes = 1;
  spec.user = idle_user;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "thread");
}

TEST(Failure, SecondWorkerThreadCannotStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run under a user with a process limit";
  if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "one processor: no multi-thread pass";
  // The first worker of the sweep starts and runs; the second fails, and the
  // first must be joined before the error ends the program.
  ProcessSpec spec;
  spec.args = {"--json"};
  spec.max_processes = 2;
  spec.user = other_idle_user;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "thread");
}

TEST(Failure, ReportCannotBeWritten) {
  ProcessSpec spec;
  spec.stdout_to_dev_full = true;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "standard output");
}
