#include <cstdio>
#include <span>

#include "solve/program.hpp"

int main(int argc, char** argv) {
  const std::span<const char* const> args =
      argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  return talvorin::run_solve_program(args, stdout, stderr);
}
