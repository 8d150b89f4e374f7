#include "solve/command.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ShellScriptFor, PutsAQuotedFirstArgumentWhereTheTemplateSaysOrAtTheEnd) {
  const struct {
    const char* command_template;
    const char* script;
  } cases[] = {
      {"highs --solver simplex {}", "highs --solver simplex \"$1\""},
      {"solver {} --log {}.log", "solver \"$1\" --log \"$1\".log"},
      {"solver", "solver \"$1\""},
      {"solver { }", "solver { } \"$1\""},
      {"a{}{}b", "a\"$1\"\"$1\"b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(talvorin::shell_script_for(c.command_template), c.script) << c.command_template;
  }
}

}  // namespace
