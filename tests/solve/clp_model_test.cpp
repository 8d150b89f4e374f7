#include "solve/clp_model.hpp"

#include <string>

#include <gtest/gtest.h>

#include "solve/solve_report.hpp"
#include "solve/suite.hpp"

namespace {

using talvorin::ObjectiveCheck;

// The three smallest instances of the suite reach the optimum the suite
// records for them, through the same read and solve the program times.
TEST(ClpModel, SmallestSuiteInstancesReachTheRecordedOptimum) {
  const auto suite = talvorin::default_suite();
  ASSERT_GE(suite.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string name(suite[i].name);
    const talvorin::LinearProgram program =
        talvorin::read_mps_file(std::string(TALVORIN_SUITE_SOURCE) + "/" + name + ".mps.gz");
    EXPECT_GT(program.rows, 0) << name;
    const talvorin::SolveOutcome outcome = talvorin::solve_with_dual_simplex(program);
    EXPECT_TRUE(outcome.optimal) << name << ": " << outcome.status;
    EXPECT_EQ(talvorin::check_objective(outcome.objective, suite[i].optimum), ObjectiveCheck::ok)
        << name << ": " << outcome.objective << " against " << suite[i].optimum;
    EXPECT_GT(outcome.iterations, 0) << name;
    EXPECT_GT(outcome.ns, 0) << name;
  }
}

// afiro's size as netlib lists it: 28 rows with the objective, 32 columns,
// 88 nonzeros with the objective's 5.
TEST(ClpModel, ReadsTheSizeOfAfiro) {
  const talvorin::LinearProgram program =
      talvorin::read_mps_file(std::string(TALVORIN_SUITE_SOURCE) + "/afiro.mps.gz");
  EXPECT_EQ(program.rows, 27);
  EXPECT_EQ(program.columns, 32);
  EXPECT_EQ(program.values.size(), 83u);
  EXPECT_EQ(program.column_starts.size(), 33u);
}

}  // namespace
