#pragma once

#include <string>

#include "solve/linear_program.hpp"

namespace talvorin {

// GLPK's version, as the library says it ("5.0"); empty where this build
// has no GLPK. One implementation links GLPK, the other stands in where the
// build found none.
std::string glpk_version();

// Solves a fresh copy of the program with GLPK's simplex or interior point
// method on one thread, with the settings glpsol uses for `glpsol --mps FILE
// --simplex` (or --interior), and times the solve alone. Throws
// std::runtime_error where this build has no GLPK.
SolveOutcome solve_with_glpk(const LinearProgram& program, SolveMethod method);

}  // namespace talvorin
