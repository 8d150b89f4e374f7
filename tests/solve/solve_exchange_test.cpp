#include "solve/solve_exchange.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using talvorin::SolvedModel;
using talvorin::SolveOutcome;

SolveOutcome outcome(bool optimal, const char* status, double objective, std::int64_t iterations,
                     std::int64_t ns, std::int64_t cpu_ns) {
  SolveOutcome o;
  o.optimal = optimal;
  o.status = status;
  o.objective = objective;
  o.iterations = iterations;
  o.ns = ns;
  o.cpu_ns = cpu_ns;
  return o;
}

// What the child sends is what the parent reads: every figure to the last
// bit, a status with blanks in it, an unknown count or time, none at all.
TEST(SolveExchange, ARecordComesBackAsItWasSent) {
  const SolvedModel cases[] = {
      {27, 32, 83, {}},
      {2147483647,
       1,
       9000000000000LL,
       {outcome(true, "optimal", -464.75314285714285, 5, 123456, 120000),
        outcome(false, "primal infeasible", -0.0, -1, 1, -1),
        outcome(true, "optimal", 1e308, 0, 9000000000000000000LL, 0)}},
  };
  for (const SolvedModel& sent : cases) {
    const SolvedModel read = talvorin::decode_solved_model(talvorin::encode_solved_model(sent));
    EXPECT_EQ(read.rows, sent.rows);
    EXPECT_EQ(read.columns, sent.columns);
    EXPECT_EQ(read.nonzeros, sent.nonzeros);
    ASSERT_EQ(read.outcomes.size(), sent.outcomes.size());
    for (std::size_t k = 0; k < sent.outcomes.size(); ++k) {
      const SolveOutcome& a = sent.outcomes[k];
      const SolveOutcome& b = read.outcomes[k];
      EXPECT_EQ(b.optimal, a.optimal) << k;
      EXPECT_EQ(b.status, a.status) << k;
      EXPECT_EQ(std::signbit(b.objective), std::signbit(a.objective)) << k;
      EXPECT_EQ(b.objective, a.objective) << k;
      EXPECT_EQ(b.iterations, a.iterations) << k;
      EXPECT_EQ(b.ns, a.ns) << k;
      EXPECT_EQ(b.cpu_ns, a.cpu_ns) << k;
    }
  }
  EXPECT_EQ(talvorin::first_failure(cases[0]), "optimal");
  EXPECT_EQ(talvorin::first_failure(cases[1]), "primal infeasible");
}

// A long status is cut, never overruns; a record cut short or with bytes
// past its end, as from a child that died while writing, is refused.
TEST(SolveExchange, ALongStatusIsCutAndAPartialRecordRefused) {
  const SolvedModel sent{1, 1, 1, {outcome(false, std::string(500, 's').c_str(), 0, 0, 0, 0)}};
  const std::string bytes = talvorin::encode_solved_model(sent);
  EXPECT_EQ(talvorin::decode_solved_model(bytes).outcomes[0].status, std::string(119, 's'));
  for (const std::string& broken :
       {std::string(), bytes.substr(0, 7), bytes.substr(0, bytes.size() - 1), bytes + "x",
        std::string("the solve's own error message")}) {
    EXPECT_THROW(talvorin::decode_solved_model(broken), std::runtime_error) << broken.size();
  }
}

}  // namespace
