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

TEST(ReadSolverLine, TakesASolversOwnFiguresFromAFlatJsonObject) {
  const auto full =
      talvorin::read_solver_line(R"({"solve_s": 0.00056, "objective": -464.75, "iterations": 5})");
  ASSERT_TRUE(full.has_value());
  EXPECT_DOUBLE_EQ(full->solve_s, 0.00056);
  EXPECT_EQ(full->objective, -464.75);
  EXPECT_EQ(full->iterations, 5);
  const auto bare = talvorin::read_solver_line(
      R"( {"solver":"clp \"1.17\"","ok":true,"log":null,"solve_s":2,"n":-1e3} )");
  ASSERT_TRUE(bare.has_value());
  EXPECT_DOUBLE_EQ(bare->solve_s, 2.0);
  EXPECT_FALSE(bare->objective.has_value());
  EXPECT_FALSE(bare->iterations.has_value());
}

TEST(ReadSolverLine, IsNothingForAnyOtherLine) {
  for (const char* line :
       {"", "Optimal objective -464.7531429 - 5 iterations", "{}", R"({"objective": 1})",
        R"({"solve_s": -1})", R"({"solve_s": "1"})", R"({"solve_s": 1)", R"({"solve_s": 1,})",
        R"({"solve_s": 1} x)", R"({"solve_s": 1e999})", R"({"solve_s": 1, "more": {"a": 1}})",
        R"({"solve_s)", R"({"solve_s": 1, "x": "\"})"}) {
    EXPECT_FALSE(talvorin::read_solver_line(line).has_value()) << line;
  }
}

}  // namespace
