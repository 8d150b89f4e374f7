#pragma once

#include <string>

#include "solve/linear_program.hpp"

namespace talvorin {

// Reads a plain MPS file through CLP: one whose text check_mps_text has
// passed, because CLP's reader trusts the lengths of lines and names. Throws
// std::runtime_error with the reason, naming no file, when CLP finds errors
// in it. CLP may print a note on a duplicate name, so the call belongs where
// standard output goes nowhere.
LinearProgram read_mps_file(const std::string& path);

// Solves a fresh copy of the program from scratch on one thread with the
// settings the clp command uses for `clp FILE -dualsimplex` (or
// -primalsimplex; the barrier without crossover), and times the solve alone.
// Throws std::runtime_error for a method CLP does not have.
SolveOutcome solve_with_clp(const LinearProgram& program, SolveMethod method);

// CLP's version, as the library says it: "1.17.8".
std::string clp_version();

}  // namespace talvorin
