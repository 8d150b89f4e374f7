#pragma once

#include <cstdio>
#include <span>

namespace talvorin {

// The whole program: probe, read the command line, run, report. Writes the
// report to `out` only after every run has finished; when a kernel's memory or
// a worker thread cannot be had, writes one line to `err`, nothing to `out`,
// and returns non-zero.
int run_program(std::span<const char* const> args, std::FILE* out, std::FILE* err);

}  // namespace talvorin
