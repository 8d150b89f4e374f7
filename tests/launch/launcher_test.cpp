#include "launch/launcher.hpp"

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "support/help_options.hpp"

namespace {

CapturedOutput launch(std::span<const char* const> args) {
  return capture_output(
      [args](std::FILE* out, std::FILE* err) { return talvorin::run_launcher(args, out, err); });
}

}  // namespace

// Neither gathers facts nor runs the benchmark: each answers at once.
TEST(Launcher, VersionAloneNamesTheProjectVersion) {
  const std::array<const char*, 1> args{"--version"};
  const CapturedOutput answer = launch(args);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out, std::string("talvorin-launch ") + TALVORIN_TEST_VERSION + "\n");
  EXPECT_EQ(answer.err, "");
}

TEST(Launcher, HelpAlonePrintsTheUsage) {
  const std::array<const char*, 1> args{"--help"};
  const CapturedOutput answer = launch(args);
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(answer.out.starts_with("usage: talvorin-launch [--json] ")) << answer.out;
  EXPECT_NE(answer.out.find("\nFinds out the power plan, the VBS state and the memory clock"),
            std::string::npos)
      << answer.out;
  EXPECT_EQ(help_option_problems(answer.out), std::vector<std::string>{});
  EXPECT_EQ(answer.err, "");
}
