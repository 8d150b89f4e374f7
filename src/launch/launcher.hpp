#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "launch/facts.hpp"

namespace talvorin {

// Writes the line of describe_facts to `err`, then runs the benchmark in this
// process with the facts' options before the user's own arguments; returns
// what run_program returns, and its report is that of talvorin given the
// same options.
int run_benchmark_with(const LaunchFacts& facts, std::span<const char* const> user_args,
                       std::FILE* out, std::FILE* err);

// The whole launcher: answers a command line of only --version or --help;
// otherwise gathers what this system tells, runs the benchmark with
// it, and on Windows keeps a console window that the launcher owns alone
// (one started from Explorer) open until Enter is pressed.
int run_launcher(std::span<const char* const> user_args, std::FILE* out, std::FILE* err);

}  // namespace talvorin
