#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvorin {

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

// Reads a plain MPS file through CLP: one whose text check_mps_text has
// passed, because CLP's reader trusts the lengths of lines and names. Throws
// std::runtime_error with the reason, naming no file, when CLP finds errors
// in it. CLP may print a note on a duplicate name, so the call belongs where
// standard output goes nowhere.
LinearProgram read_mps_file(const std::string& path);

struct SolveOutcome {
  bool optimal = false;
  std::string status;  // CLP's status in words: "optimal", "primal infeasible", ...
  double objective = 0.0;
  std::int64_t iterations = 0;  // -1 where the solver does not say
  std::int64_t ns = 0;          // wall time of the solve alone
  std::int64_t cpu_ns = -1;     // the thread's processor time in it; -1 when unknown
};

enum class ClpMethod { dual, primal, barrier };

// Solves a fresh copy of the program from scratch on one thread with the
// settings the clp command uses for `clp FILE -dualsimplex` (or
// -primalsimplex; the barrier without crossover), and times the solve alone.
SolveOutcome solve_with_clp(const LinearProgram& program, ClpMethod method);

// CLP's version, as the library says it: "1.17.8".
std::string clp_version();

}  // namespace talvorin
