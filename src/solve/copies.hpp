#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "solve/linear_program.hpp"

namespace talvorin {

// The number of processors this process may run on; 1 where the system
// cannot tell.
std::int32_t allowed_processor_count();

// Runs `solve` in `copies` processes of their own at once, each pinned to its
// own processor where there are enough that the process may use, all let go
// together, and returns each copy's outcome. Processes rather than threads,
// because the solvers keep state that threads would share. A copy that fails
// comes back with `optimal` false and its reason as the status. Throws
// std::runtime_error where the system cannot start them.
std::vector<SolveOutcome> solve_in_copies(std::int32_t copies,
                                          const std::function<SolveOutcome()>& solve);

}  // namespace talvorin
