#pragma once

#include <cstdint>

namespace talvorin {

// xorshift64*: advances the state and returns the scrambled output. The
// kernels seed it with fixed values so every machine builds identical data.
inline std::uint64_t next_xorshift64star(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

}  // namespace talvorin
