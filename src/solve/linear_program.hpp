#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvorin {

// What every solver shares: the model it is given, the methods it may be
// asked for and what a solve comes back with.

// A linear program as read from an MPS file, kept in plain arrays so that
// every timed solve starts from a model of its own, with nothing left over
// from the solve before it. The matrix is by column, packed.
struct LinearProgram {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<int> column_starts;  // columns + 1 entries
  std::vector<int> row_indices;
  std::vector<double> values;
  std::vector<double> column_lower;
  std::vector<double> column_upper;
  std::vector<double> objective;
  std::vector<double> row_lower;
  std::vector<double> row_upper;
  double objective_offset = 0.0;
  double direction = 1.0;  // 1 minimises, -1 maximises
};

// The methods of all solvers, each named as --method takes it; a solver
// lists those it has (see solvers.hpp).
enum class SolveMethod { dual, primal, barrier, simplex, interior };

struct SolveOutcome {
  bool optimal = false;
  std::string status;  // the solver's status in words: "optimal", "primal infeasible", ...
  double objective = 0.0;
  std::int64_t iterations = 0;  // -1 where the solver does not say
  std::int64_t ns = 0;          // wall time of the solve alone
  std::int64_t cpu_ns = -1;     // the thread's processor time in it; -1 when unknown
};

}  // namespace talvorin
