#include "membench/triad_loop.hpp"

namespace talvorin {

// The portable build's vectors are the widest this architecture has here.
TriadLoop wide_triad_loop() { return nullptr; }

}  // namespace talvorin
