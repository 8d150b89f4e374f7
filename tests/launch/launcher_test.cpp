#include "launch/launcher.hpp"

#include <array>
#include <cstdio>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"

namespace {

CapturedOutput launch(std::span<const char* const> args) {
  return capture_output(
      [args](std::FILE* out, std::FILE* err) { return talvorin::run_launcher(args, out, err); });
}

}  // namespace

// Neither gathers facts nor runs the benchmark: each answers at once.
TEST(Launcher, VersionPrintsTheProjectVersion) {
  const std::array<const char*, 2> args{"--version", "--json"};
  const CapturedOutput answer = launch(args);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out, std::string("talvorin-launch ") + TALVORIN_TEST_VERSION + "\n");
  EXPECT_EQ(answer.err, "");
}

TEST(Launcher, HelpPrintsTheUsage) {
  const std::array<const char*, 1> args{"--help"};
  const CapturedOutput answer = launch(args);
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(answer.out.starts_with("usage: talvorin-launch [--json] [--runs N | --runs=N]"))
      << answer.out;
  EXPECT_NE(answer.out.find("talvorin-launch --version | --help\n"), std::string::npos);
  EXPECT_NE(answer.out.find("--version and --help count only as the first argument"),
            std::string::npos);
  EXPECT_EQ(answer.err, "");
}
