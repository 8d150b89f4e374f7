#include "solve/solve_options.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

talvorin::SolveOptions read(std::vector<const char*> args) {
  return talvorin::read_solve_command_line(args);
}

TEST(ReadSolveCommandLine, DefaultsToTheSuiteBestOfThreeWithClp) {
  const talvorin::SolveOptions options = read({});
  EXPECT_FALSE(options.json);
  EXPECT_EQ(options.repeat, 3);
  EXPECT_EQ(options.timeout_s, 600);
  EXPECT_FALSE(options.version);
  EXPECT_TRUE(options.command.empty());
  EXPECT_TRUE(options.instances.empty());
  EXPECT_EQ(options.solver->name, "clp");
  EXPECT_EQ(options.method, talvorin::SolveMethod::dual);
  EXPECT_EQ(options.jobs, 1);
  EXPECT_EQ(options.suite, talvorin::SuiteName::netlib);
}

TEST(ReadSolveCommandLine, ReadsTheSolverItsMethodCopiesAndSuite) {
  EXPECT_EQ(read({"--solver", "glpk"}).method, talvorin::SolveMethod::simplex);
  EXPECT_EQ(read({"--method=interior", "--solver=glpk"}).method, talvorin::SolveMethod::interior);
  EXPECT_EQ(read({"--method", "barrier"}).method, talvorin::SolveMethod::barrier);
  EXPECT_EQ(read({"--jobs", "all"}).jobs, 0);
  EXPECT_EQ(read({"--jobs=4"}).jobs, 4);
  EXPECT_EQ(read({"--suite", "kennington"}).suite, talvorin::SuiteName::kennington);
}

TEST(ReadSolveCommandLine, ReadsOptionsAndFilesWithTheirObjectives) {
  const talvorin::SolveOptions options =
      read({"--json", "--repeat", "5", "--timeout=30", "--version", "--command=highs {}",
            "--objective", "-464.75", "a.mps.gz", "b.mps", "--objective=1e3", "--", "--c.mps"});
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.repeat, 5);
  EXPECT_EQ(options.timeout_s, 30);
  EXPECT_TRUE(options.version);
  EXPECT_EQ(options.command, "highs {}");
  ASSERT_EQ(options.instances.size(), 3u);
  EXPECT_EQ(options.instances[0].path, "a.mps.gz");
  EXPECT_EQ(options.instances[0].expected, -464.75);
  EXPECT_EQ(options.instances[1].path, "b.mps");
  EXPECT_FALSE(options.instances[1].expected.has_value());
  EXPECT_EQ(options.instances[2].path, "--c.mps");
  EXPECT_EQ(options.instances[2].expected, 1000.0);
}

TEST(ReadSolveCommandLine, RejectsBadUsageWithItsReason) {
  const struct {
    std::vector<const char*> args;
    const char* reason;
  } cases[] = {
      {{"--repeat", "0"}, "--repeat takes a whole number from 1 to 100, not '0'"},
      {{"--repeat=101"}, "--repeat takes a whole number from 1 to 100, not '101'"},
      {{"--repeat", "3x"}, "--repeat takes a whole number from 1 to 100, not '3x'"},
      {{"--repeat"}, "--repeat needs a value"},
      {{"--timeout", "0"}, "--timeout takes a whole number of seconds from 1 to 86400, not '0'"},
      {{"--timeout=1.5"}, "--timeout takes a whole number of seconds from 1 to 86400, not '1.5'"},
      {{"--timeout", "86401"},
       "--timeout takes a whole number of seconds from 1 to 86400, not '86401'"},
      {{"--objective", "nan", "a.mps"}, "--objective takes a number, not 'nan'"},
      {{"--objective", "12 ", "a.mps"}, "--objective takes a number, not '12 '"},
      {{"a.mps", "--objective", "1"}, "--objective must come before a file"},
      {{"--command", "  "}, "--command needs a command to run"},
      {{"--fast"}, "unknown option --fast (see --help)"},
      {{"--f\x1b[2Jast\xff"}, "unknown option --f[2Jast\xEF\xBF\xBD (see --help)"},
      {{"--command", "clp-json '{}'"},
       "--command: write {} without quotes; talvorin-solve passes the path as one word itself"},
      {{"--command", "solver --in=\"{}\""},
       "--command: write {} without quotes; talvorin-solve passes the path as one word itself"},
      {{"--solver", "glpk", "--command", "glpsol-json {}"},
       "--solver and --method choose a library, and --command runs a command instead; give one "
       "or the other"},
      {{"--command", "clp-json {}", "--method=primal"},
       "--solver and --method choose a library, and --command runs a command instead; give one "
       "or the other"},
      {{"--solver", "highs"}, "--solver takes clp or glpk, not 'highs'"},
      {{"--method", "simplex"}, "--method takes dual|primal|barrier with CLP, not 'simplex'"},
      {{"--solver", "glpk", "--method", "dual"},
       "--method takes simplex|interior with GLPK, not 'dual'"},
      {{"--jobs", "0"}, "--jobs takes a whole number from 1 to 1024 or all, not '0'"},
      {{"--jobs", "every"}, "--jobs takes a whole number from 1 to 1024 or all, not 'every'"},
      {{"--suite", "miplib"}, "--suite takes netlib or kennington, not 'miplib'"},
      {{"--suite", "kennington", "a.mps"}, "--suite runs a suite, so it takes no files"},
  };
  for (const auto& c : cases) {
    try {
      read(c.args);
      ADD_FAILURE() << c.reason;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
}

// --help and the parser read the one table of solvers: each solver and
// each of its methods is offered and taken.
TEST(ReadSolveCommandLine, TakesAndOffersEverySolverAndMethodInTheTable) {
  const std::string usage = talvorin::solve_usage();
  for (const talvorin::LibrarySolver& solver : talvorin::library_solvers()) {
    EXPECT_NE(usage.find("  " + std::string(solver.name) + " "), std::string::npos) << usage;
    for (const talvorin::SolveMethod method : solver.methods) {
      const std::string name = talvorin::method_name(method);
      EXPECT_NE(usage.find(name), std::string::npos) << name;
      const std::string solver_name(solver.name);
      const talvorin::SolveOptions options =
          read({"--solver", solver_name.c_str(), "--method", name.c_str()});
      EXPECT_EQ(options.solver, &solver);
      EXPECT_EQ(options.method, method);
    }
  }
}

}  // namespace
