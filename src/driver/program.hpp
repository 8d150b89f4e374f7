#pragma once

#include <cstdio>
#include <span>

namespace talvorin {

// The whole program: probe, read the command line, run, report. Writes the
// report to `out` only after every run has finished. On a failure it writes
// one line starting "talvorin:" to `err`, nothing to `out`, and returns 1: a
// command line it refuses, a memory limit too tight for a run, a kernel's
// memory or a worker thread that cannot be had, any other exception from a
// run, or a report that cannot be written to `out`. A command line of only
// --help or --version prints the usage or the version and runs nothing;
// each argument that matches no option gets a note on `err` before the runs.
int run_program(std::span<const char* const> args, std::FILE* out, std::FILE* err);

}  // namespace talvorin
