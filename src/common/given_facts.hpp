#pragma once

#include <cstdint>
#include <string>

namespace talvorin {

// The three facts about the machine that the benchmark does not measure: the
// command line gives them, and the launcher finds them out and passes them on
// that command line.
struct GivenFacts {
  // Virtualization-based security: 0 off, 1 enabled, 2 running; -1 not given.
  std::int32_t vbs = -1;
  std::string power_plan;       // the power plan's name, byte for byte; empty when not given
  std::int32_t memory_mts = 0;  // memory clock in MT/s, 0 when not given
};

}  // namespace talvorin
