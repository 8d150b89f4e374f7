#include "solve/clp_model.hpp"

#include <string>

#include <gtest/gtest.h>

#include "solve/solve_report.hpp"
#include "solve/solvers.hpp"
#include "solve/suite.hpp"

namespace {

using talvorin::ObjectiveCheck;

talvorin::LinearProgram read_instance(std::string_view name) {
  return talvorin::read_mps_file(std::string(TALVORIN_SUITE_SOURCE) + "/" + std::string(name) +
                                 ".mps.gz");
}

// The dual simplex takes as many iterations as `clp FILE -dualsimplex` with
// Debian's coinor-clp 1.17.6 does on the four smallest instances, so its
// settings are the clp command's; the counts are deterministic.
TEST(ClpModel, DualTakesTheClpCommandsIterationsOnTheSmallestInstances) {
  const struct {
    const char* name;
    std::int64_t iterations;
  } cases[] = {{"afiro", 5}, {"sc50a", 15}, {"adlittle", 73}, {"blend", 68}};
  const auto suite = talvorin::suite_instances(talvorin::SuiteName::netlib);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(suite[i].name, cases[i].name);
    const talvorin::SolveOutcome outcome =
        talvorin::solve_with_clp(read_instance(cases[i].name), talvorin::SolveMethod::dual);
    EXPECT_TRUE(outcome.optimal) << cases[i].name << ": " << outcome.status;
    EXPECT_EQ(talvorin::check_objective(outcome.objective, suite[i].optimum), ObjectiveCheck::ok)
        << cases[i].name << ": " << outcome.objective << " against " << suite[i].optimum;
    EXPECT_EQ(outcome.iterations, cases[i].iterations) << cases[i].name;
    EXPECT_GT(outcome.ns, 0) << cases[i].name;
  }
}

// Every method of each solver in the table that this build has reaches
// afiro's and adlittle's optima.
TEST(ClpModel, EveryMethodOfEachSolverReachesTheOptimum) {
  const auto suite = talvorin::suite_instances(talvorin::SuiteName::netlib);
  for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
    const talvorin::LinearProgram program = read_instance(suite[i].name);
    for (const talvorin::LibrarySolver& solver : talvorin::library_solvers()) {
      if (solver.version().empty()) continue;
      for (const talvorin::SolveMethod method : solver.methods) {
        const std::string what = std::string(solver.label) + " " + talvorin::method_name(method);
        const talvorin::SolveOutcome outcome = solver.solve(program, method);
        EXPECT_TRUE(outcome.optimal) << suite[i].name << ", " << what << ": " << outcome.status;
        EXPECT_EQ(talvorin::check_objective(outcome.objective, suite[i].optimum),
                  ObjectiveCheck::ok)
            << suite[i].name << ", " << what << ": " << outcome.objective;
        // GLPK's library does not count the interior point method's iterations.
        EXPECT_EQ(outcome.iterations > 0, what != "GLPK interior") << suite[i].name << ", " << what;
      }
    }
  }
}

// afiro's size as netlib lists it: 28 rows with the objective, 32 columns,
// 88 nonzeros with the objective's 5.
TEST(ClpModel, ReadsTheSizeOfAfiro) {
  const talvorin::LinearProgram program = read_instance("afiro");
  EXPECT_EQ(program.rows, 27);
  EXPECT_EQ(program.columns, 32);
  EXPECT_EQ(program.values.size(), 83u);
  EXPECT_EQ(program.column_starts.size(), 33u);
}

}  // namespace
