#include <stdexcept>

#include "solve/copies.hpp"

namespace talvorin {

std::int32_t allowed_processor_count() { return 1; }

std::vector<SolveOutcome> solve_in_copies(std::int32_t, const std::function<SolveOutcome()>&) {
  throw std::runtime_error("--jobs needs processes of its own, which this system cannot start");
}

}  // namespace talvorin
