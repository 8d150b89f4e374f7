#include "solve/solvers.hpp"

#include <algorithm>

#include "solve/clp_model.hpp"
#include "solve/glpk_model.hpp"

namespace talvorin {

namespace {

constexpr SolveMethod clp_methods[] = {SolveMethod::dual, SolveMethod::primal,
                                       SolveMethod::barrier};
constexpr SolveMethod glpk_methods[] = {SolveMethod::simplex, SolveMethod::interior};

const LibrarySolver solvers[] = {
    {"clp", "CLP", clp_methods, clp_version, solve_with_clp},
    {"glpk", "GLPK", glpk_methods, glpk_version, solve_with_glpk},
};

}  // namespace

std::span<const LibrarySolver> library_solvers() { return solvers; }

const LibrarySolver* find_library_solver(std::string_view name) {
  const auto found = std::find_if(std::begin(solvers), std::end(solvers),
                                  [&](const LibrarySolver& solver) { return solver.name == name; });
  return found == std::end(solvers) ? nullptr : found;
}

const char* method_name(SolveMethod method) {
  switch (method) {
    case SolveMethod::dual:
      return "dual";
    case SolveMethod::primal:
      return "primal";
    case SolveMethod::barrier:
      return "barrier";
    case SolveMethod::simplex:
      return "simplex";
    case SolveMethod::interior:
      return "interior";
  }
  return "dual";
}

bool is_interior_point(SolveMethod method) {
  // A switch, so that a new method cannot be added without saying which it is.
  switch (method) {
    case SolveMethod::dual:
    case SolveMethod::primal:
    case SolveMethod::simplex:
      return false;
    case SolveMethod::barrier:
    case SolveMethod::interior:
      return true;
  }
  return false;
}

}  // namespace talvorin
