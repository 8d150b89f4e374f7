#include <cstdio>
#include <span>

#include "driver/program.hpp"

int main(int argc, char** argv) {
  // argv[0] is the program's path; a launcher may pass no arguments at all.
  const std::span<const char* const> args =
      argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  return talvorin::run_program(args, stdout, stderr);
}
