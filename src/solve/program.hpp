#pragma once

#include <cstdio>
#include <span>

namespace talvorin {

// talvorin-solve as a whole: reads the arguments after the program's path,
// times the solves and writes the report to `out`, progress to `err`.
// Returns 0, 2 when the report was written but an objective check failed,
// or 1 after one line on `err` for any fault, with nothing on `out`.
int run_solve_program(std::span<const char* const> args, std::FILE* out, std::FILE* err);

}  // namespace talvorin
