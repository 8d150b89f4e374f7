#include "solve/clp_model.hpp"

#include <coin/Clp_C_Interface.h>
#include <coin/ClpFactorization.hpp>
#include <coin/ClpSimplex.hpp>
#include <coin/ClpSolve.hpp>

#include <memory>
#include <stdexcept>

#include "common/clock.hpp"

namespace talvorin {

namespace {

struct ModelDeleter {
  void operator()(Clp_Simplex* model) const { Clp_deleteModel(model); }
};
using Model = std::unique_ptr<Clp_Simplex, ModelDeleter>;

// CLP writes its log to standard output, which would mix it into our
// report. Level 0 silences the solver but not the MPS reader's errors,
// which it prints at any level of 0 or more; -1 silences both.
Model new_silent_model() {
  Model model(Clp_newModel());
  if (!model) throw std::bad_alloc();
  Clp_setLogLevel(model.get(), -1);
  return model;
}

template <typename T>
std::vector<T> copy_of(const T* first, std::int32_t count) {
  return std::vector<T>(first, first + count);
}

// Clp_status in words (Clp_C_Interface.h lists the codes).
std::string status_text(int status) {
  switch (status) {
    case 0:
      return "optimal";
    case 1:
      return "primal infeasible";
    case 2:
      return "dual infeasible (unbounded)";
    case 3:
      return "stopped at an iteration or time limit";
    case 4:
      return "stopped on numerical difficulties";
    default:
      return "ended with status " + std::to_string(status);
  }
}

}  // namespace

LinearProgram read_mps_file(const std::string& path) {
  Model model = new_silent_model();
  // Clp_readMps returns 0 only when the file was read whole: -1 when it
  // cannot be opened, -2 when its first line is no MPS section, and the
  // number of errors found otherwise. A file cut short, plain or gzip, fails
  // too: a line that ends mid-record is an error, and so is a missing ENDATA.
  const int errors = Clp_readMps(model.get(), path.c_str(), 0, 0);
  if (errors != 0) {
    throw std::runtime_error("not a readable MPS file (CLP's reader failed with code " +
                             std::to_string(errors) + ")");
  }
  Clp_Simplex* m = model.get();
  LinearProgram program;
  program.rows = Clp_numberRows(m);
  program.columns = Clp_numberColumns(m);
  if (program.rows <= 0 || program.columns <= 0) {
    throw std::runtime_error("no linear program in it (no rows or no columns)");
  }
  // The reader's matrix may hold gaps between columns; Clp_loadProblem
  // wants none, so copy it column by column.
  const CoinBigIndex* starts = Clp_getVectorStarts(m);
  const int* lengths = Clp_getVectorLengths(m);
  const int* indices = Clp_getIndices(m);
  const double* elements = Clp_getElements(m);
  program.column_starts.reserve(static_cast<std::size_t>(program.columns) + 1);
  program.column_starts.push_back(0);
  for (std::int32_t c = 0; c < program.columns; ++c) {
    const CoinBigIndex first = starts[c];
    for (CoinBigIndex k = first; k < first + lengths[c]; ++k) {
      program.row_indices.push_back(indices[k]);
      program.values.push_back(elements[k]);
    }
    program.column_starts.push_back(static_cast<int>(program.values.size()));
  }
  program.column_lower = copy_of(Clp_getColLower(m), program.columns);
  program.column_upper = copy_of(Clp_getColUpper(m), program.columns);
  program.objective = copy_of(Clp_getObjCoefficients(m), program.columns);
  program.row_lower = copy_of(Clp_getRowLower(m), program.rows);
  program.row_upper = copy_of(Clp_getRowUpper(m), program.rows);
  program.objective_offset = Clp_objectiveOffset(m);
  program.direction = Clp_optimizationDirection(m);
  return program;
}

SolveOutcome solve_with_clp(const LinearProgram& program, SolveMethod method) {
  ClpSimplex model;
  model.setLogLevel(0);
  model.loadProblem(program.columns, program.rows, program.column_starts.data(),
                    program.row_indices.data(), program.values.data(), program.column_lower.data(),
                    program.column_upper.data(), program.objective.data(), program.row_lower.data(),
                    program.row_upper.data());
  model.setObjectiveOffset(program.objective_offset);
  model.setOptimizationDirection(program.direction);
  // What the clp command sets before it solves (ClpMain0 and the solve
  // actions in ClpSolver.cpp): perturbation 50 where the library's default
  // is 100; presolve on with 10 passes, where ClpSolve's default is 5;
  // presolve actions 32768 ("allow dependency") in place of ClpSolve's 512.
  // Substitution (up to 3 columns), scaling, factorisation
  // frequency and pricing stay the library's defaults, as the clp command
  // leaves them.
  model.setPerturbation(50);
  ClpSolve options;
  options.setPresolveType(ClpSolve::presolveOn, 10);
  options.setPresolveActions(32768);
  switch (method) {
    case SolveMethod::dual:
      options.setSolveType(ClpSolve::useDual);
      // The clp command's idiot setting of -1 reaches the dual as "maybe an
      // idiot crash", which ClpSolve decides on by the model's shape.
      options.setSpecialOption(0, 2, -1);
      break;
    case SolveMethod::primal:
      options.setSolveType(ClpSolve::usePrimalorSprint);
      // Neither sprint nor idiot chosen: the clp command lets ClpSolve pick.
      options.setSpecialOption(1, 7);
      break;
    case SolveMethod::barrier:
      // The clp command's barrier options (native Cholesky, scaling 2)
      // without its crossover, so that the figures are the interior point
      // method's alone.
      options.setSolveType(ClpSolve::useBarrierNoCross);
      options.setSpecialOption(4, 2048);
      break;
    case SolveMethod::simplex:
    case SolveMethod::interior:
      throw std::runtime_error("CLP has no such method");
  }
  // The clp command picks the factorisation's dense or small code by the
  // number of rows; the library leaves that to the caller.
  model.factorization()->goDenseOrSmall(model.numberRows());

  const std::int64_t start = monotonic_ns();
  const std::int64_t cpu_start = thread_cpu_ns();
  model.initialSolve(options);
  const std::int64_t cpu_end = thread_cpu_ns();
  const std::int64_t end = monotonic_ns();

  SolveOutcome outcome;
  const int status = model.status();
  outcome.optimal = status == 0;
  outcome.status = status_text(status);
  outcome.objective = model.objectiveValue();
  outcome.iterations = model.numberIterations();
  outcome.ns = end - start;
  outcome.cpu_ns = cpu_start < 0 || cpu_end < 0 ? -1 : cpu_end - cpu_start;
  return outcome;
}

std::string clp_version() { return Clp_Version(); }

}  // namespace talvorin
