#pragma once

#include <span>
#include <string>
#include <string_view>

#include "solve/linear_program.hpp"

namespace talvorin {

// A solver that talvorin-solve times in process, through its library. Where
// a build lacks the library, a stand-in keeps its place: its version is
// empty and its solve throws, saying how to build it in.
struct LibrarySolver {
  std::string_view name;                 // as --solver takes it: "clp"
  std::string_view label;                // as the report shows it: "CLP"
  std::span<const SolveMethod> methods;  // those --method takes with it, the default first
  std::string (*version)();              // the library's own, e.g. "1.17.8"
  // Solves a fresh copy of the program from scratch on one thread with one
  // of its methods, timing the solve alone.
  SolveOutcome (*solve)(const LinearProgram& program, SolveMethod method);
};

// The solvers, the default first: the one list that the option parser,
// --help and the report read.
std::span<const LibrarySolver> library_solvers();

// The solver --solver names, or none.
const LibrarySolver* find_library_solver(std::string_view name);

// The method's name as --method takes it: "dual", "interior", ...
const char* method_name(SolveMethod method);

// Whether the method is an interior-point one (CLP's barrier, GLPK's
// interior) rather than a simplex: they load a machine differently, and the
// validation study compares the two kinds.
bool is_interior_point(SolveMethod method);

}  // namespace talvorin
