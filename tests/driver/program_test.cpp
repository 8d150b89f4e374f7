#include "driver/program.hpp"

#include <array>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "support/help_options.hpp"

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
  EXPECT_TRUE(answer.out.starts_with("usage: talvorin [--json] ")) << answer.out;
  EXPECT_EQ(help_option_problems(answer.out), std::vector<std::string>{});
  EXPECT_EQ(answer.err, "");

  // The check sees an option left out, or one listed that is none.
  std::string without_vbs = answer.out;
  without_vbs.erase(without_vbs.find("  --vbs=N"), 2);
  EXPECT_EQ(help_option_problems(without_vbs),
            (std::vector<std::string>{"--vbs= is listed 0 times"}));
  EXPECT_EQ(help_option_problems(answer.out + "  --quiet  say less\n"),
            std::vector<std::string>{"--quiet is no option"});
}

}  // namespace
