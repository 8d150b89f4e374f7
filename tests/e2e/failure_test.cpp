#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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
// exit() rather than a signal. A run that failed only after measuring prints
// that line alone too: the notes and warnings that a shared machine's
// neighbours or the options cause belonged to the report that was not written.
void check_failed_cleanly(const Finished& run, const std::string& topic) {
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "; stderr: " << run.err;
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.exit_status, 126) << "the harness could not set up the process";
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
  const std::vector<std::string> lines = split_lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_TRUE(lines[0].starts_with("talvorin: ")) << run.err;
  EXPECT_NE(lines[0].find(topic), std::string::npos) << run.err;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A results file that already holds a line, as the earlier host of a fleet
// left it.
std::filesystem::path results_file(const std::filesystem::path& directory,
                                   const std::string& earlier) {
  const std::filesystem::path path = directory / "results.jsonl";
  std::ofstream(path, std::ios::binary) << earlier;
  return path;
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
  // One processor of several is due a note, which must not be printed.
  if (sysconf(_SC_NPROCESSORS_ONLN) >= 2) spec.only_cpu = 0;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "standard output");
}

TEST(Failure, ReaderOfStdoutGone) {
  ProcessSpec spec;
  spec.args = {"--json", "--power=Balanced"};
  spec.stdout_reader_gone = true;
  const Finished run = run_talvorin(spec);
  check_failed_cleanly(run, "could not write the report to standard output");
}

TEST(Failure, ReaderOfStderrGoneLeavesTheReport) {
  // Both modes print advice on stderr first: JSON mode a warning, console mode
  // the note of one processor of several (where there are several).
  const bool several = sysconf(_SC_NPROCESSORS_ONLN) >= 2;
  for (const bool json : {true, false}) {
    ProcessSpec spec;
    spec.args = {"--power=Balanced"};
    if (json) spec.args.push_back("--json");
    if (several) spec.only_cpu = 0;
    spec.stderr_reader_gone = true;
    const Finished run = run_talvorin(spec);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_status, 0);
    if (json) {
      EXPECT_TRUE(run.out.starts_with("{\"cpu\":")) << run.out;
      EXPECT_EQ(split_lines(run.out).size(), 1u) << run.out;
    } else {
      EXPECT_TRUE(run.out.starts_with("TALVORIN | Score: ")) << run.out;
    }
    EXPECT_TRUE(run.out.ends_with("\n")) << run.out;
  }
}

TEST(Failure, FileSizeLimitLeavesTheEarlierLinesAlone) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("talvorin-fsize-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const std::string earlier = std::string(999, 'x') + "\n";
  ProcessSpec spec;
  spec.args = {"--json"};
  spec.stdout_appends_to = results_file(directory, earlier).string();
  // Room for a hundred bytes of the line, not for all of it.
  spec.file_size_bytes = earlier.size() + 100;
  const Finished run = run_talvorin(spec);
  const std::string after = file_text(spec.stdout_appends_to);
  std::filesystem::remove_all(directory);
  check_failed_cleanly(run, "could not write the report to standard output");
  EXPECT_EQ(after, earlier);
}

// Appending to a results file on a file system that fills up during the write
// leaves the file as it was: the whole report or nothing of it, never a
// fragment that the next line would join. The test mounts a 16 KiB tmpfs in a
// mount namespace of its own, which ends with the test's process.
TEST(Failure, FullFileSystemLeavesTheEarlierLinesAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  }
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("talvorin-full-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  ASSERT_EQ(mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
  // The earlier line leaves 300 bytes, less than either report.
  const std::string earlier = std::string(16 * 1024 - 301, 'x') + "\n";
  for (const bool json : {true, false}) {
    ProcessSpec spec;
    if (json) spec.args = {"--json", "--power=Balanced"};
    spec.stdout_appends_to = results_file(directory, earlier).string();
    const Finished run = run_talvorin(spec);
    check_failed_cleanly(run, "could not write the report to standard output");
    EXPECT_EQ(file_text(spec.stdout_appends_to), earlier) << (json ? "JSON" : "console");
  }
  umount(directory.c_str());
  std::filesystem::remove(directory);
}
