#include <stdexcept>

#include "solve/glpk_model.hpp"

namespace talvorin {

std::string glpk_version() { return ""; }

SolveOutcome solve_with_glpk(const LinearProgram&, SolveMethod) {
  throw std::runtime_error(
      "this talvorin-solve was built without GLPK (Debian: apt-get install libglpk-dev, then "
      "build again)");
}

}  // namespace talvorin
