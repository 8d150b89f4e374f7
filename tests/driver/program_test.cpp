#include "driver/program.hpp"

#include <array>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"

namespace {

CapturedOutput run(std::span<const char* const> args) {
  return capture_output(
      [args](std::FILE* out, std::FILE* err) { return talvorin::run_program(args, out, err); });
}

// Neither runs the benchmark: each answers at once, on stdout alone.
TEST(Program, VersionAloneNamesTheVersion) {
  const std::array<const char*, 1> args{"--version"};
  const CapturedOutput answer = run(args);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out, std::string("talvorin ") + TALVORIN_TEST_VERSION + "\n");
  EXPECT_EQ(answer.err, "");
}

TEST(Program, HelpAloneListsEveryOption) {
  const std::array<const char*, 1> args{"--help"};
  const CapturedOutput answer = run(args);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out,
            "usage: talvorin [--json] [--runs N | --runs=N] [--vbs=N] [--power=NAME] "
            "[--ram-mhz=N]\n"
            "       talvorin --version | --help\n"
            "Rates how well this machine suits linear-programming solver work: runs the\n"
            "benchmark, then prints a report, or with --json one JSON line.\n"
            "  --json          print one JSON line instead of the console report\n"
            "  --runs N        run the benchmark N times (1 to 10, default 1); the best run "
            "counts\n"
            "  --runs=N        the same\n"
            "  --vbs=N         Windows virtualization-based security state; 2 adds a warning\n"
            "  --power=NAME    the active power plan's name; a Balanced plan adds a warning\n"
            "  --ram-mhz=N     the memory's data rate in MT/s as firmware reports it (3200 for\n"
            "                  DDR4-3200); 1 to 2400 adds a warning\n"
            "  --help          print this help and exit (only as the only argument)\n"
            "  --version       print the version and exit (only as the only argument)\n"
            "Any other argument is ignored, with a note on standard error.\n"
            "See man talvorin, or talvorin.html in the Windows package.\n");
  EXPECT_EQ(answer.err, "");
}

}  // namespace
