#include "common/run_schedule.hpp"

#include <algorithm>

namespace talvorin {

std::vector<std::int32_t> sweep_thread_counts(std::int32_t logical_cpus) {
  std::vector<std::int32_t> counts;
  const auto add = [&](std::int32_t candidate) {
    const std::int32_t t = std::min(candidate, logical_cpus);
    if (t <= 1 || std::find(counts.begin(), counts.end(), t) != counts.end()) return;
    counts.push_back(t);
  };
  for (const std::int32_t candidate : sweep_candidates) add(candidate);
  add(logical_cpus);
  return counts;
}

}  // namespace talvorin
