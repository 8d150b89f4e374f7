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

TEST(ReadSolverLine, TakesASolversOwnFiguresFromAJsonObject) {
  const auto full = talvorin::read_solver_line(
      R"({"solve_s": 0.00056, "resolution_s": 1e-9, "objective": -464.75, "iterations": 5})");
  ASSERT_TRUE(full.figures.has_value()) << full.fault;
  EXPECT_DOUBLE_EQ(full.figures->solve_s, 0.00056);
  EXPECT_EQ(full.figures->objective, -464.75);
  EXPECT_EQ(full.figures->iterations, 5);
  // Other members, nested ones and brackets inside strings included, are passed over.
  const auto bare = talvorin::read_solver_line(
      R"( {"solver":"clp \"1.17\" [","ok":true,"log":null,"more":{"a":[1,{"b":"}"}]},"solve_s":2,"n":-1e3} )");
  ASSERT_TRUE(bare.figures.has_value()) << bare.fault;
  EXPECT_DOUBLE_EQ(bare.figures->solve_s, 2.0);
  EXPECT_FALSE(bare.figures->objective.has_value());
  EXPECT_FALSE(bare.figures->iterations.has_value());
}

// Such a line leaves the command timed whole.
TEST(ReadSolverLine, IsNothingForALineThatIsNoSolversLine) {
  for (const char* line :
       {"", "Optimal objective -464.7531429 - 5 iterations", "{}", R"({"objective": 1})",
        R"(["solve_s", 1])", R"({"solve_s)", R"({"x": "\"solve_s\""})", R"(solve_s: "solve_s")"}) {
    const talvorin::SolverLineReading reading = talvorin::read_solver_line(line);
    EXPECT_FALSE(reading.figures.has_value()) << line;
    EXPECT_EQ(reading.fault, "") << line;
  }
}

// A line that names solve_s and is almost right fails the instance: none of
// these may pass as a figure or leave the command timed whole.
TEST(ReadSolverLine, FaultsALineThatNamesSolveTimeButIsWrong) {
  const struct {
    const char* line;
    const char* fault;
  } cases[] = {
      {R"({"solve_s": -1})", "the command's solve_s is negative (-1)"},
      {R"({"solve_s": 1e999})", "the command's solve_s is not a finite number"},
      {R"({"solve_s": NaN})", "the command's solve_s is not a finite number"},
      {R"({"solve_s": -Infinity})", "the command's solve_s is not a finite number"},
      {R"({"solve_s": "1"})", "the command's solve_s is not a number"},
      {R"({"solve_s": [1]})", "the command's solve_s is not a number"},
      {R"({"solve_s": 0})", "the command reports a solve of 0 s, too short for its clock"},
      {R"({"solve_s": null, "resolution_s": 0.1})",
       "the command reports a solve too short for its clock (its clock resolves 0.1 s)"},
      {R"({"solve_s": 0.002, "resolution_s": 0.001})",
       "the command's solve_s 0.002 is under ten times its clock's resolution (0.001 s)"},
      {R"({"solve_s": 1, "resolution_s": 0})",
       "the command's resolution_s is not a positive finite number"},
      {R"({"solve_s": 1, "objective": NaN})", "the command's objective is not a finite number"},
      {R"({"solve_s": 1, "objective": "123"})", "the command's objective is not a number"},
      {R"({"solve_s": 1, "objective": {"v": 1}})", "the command's objective is not a number"},
      {R"({"solve_s": 1, "objective": [1]})", "the command's objective is not a number"},
      {R"({"solve_s": 1, "iterations": 2.5})",
       "the command's iterations is not a whole number from 0"},
      {R"({"solve_s": 1, "iterations": -3})",
       "the command's iterations is not a whole number from 0"},
      {R"({"solve_s": 1)",
       "the command's last line names solve_s but is not a JSON object holding it"},
      {R"({"solve_s": 1,})",
       "the command's last line names solve_s but is not a JSON object holding it"},
      {R"({"solve_s": 1} x)",
       "the command's last line names solve_s but is not a JSON object holding it"},
      {R"({"solve_s": 1, "x": "\"})",
       "the command's last line names solve_s but is not a JSON object holding it"},
  };
  for (const auto& c : cases) {
    const talvorin::SolverLineReading reading = talvorin::read_solver_line(c.line);
    EXPECT_FALSE(reading.figures.has_value()) << c.line;
    EXPECT_EQ(reading.fault, c.fault) << c.line;
  }
}

}  // namespace
