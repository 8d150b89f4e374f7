#include "membench/worker_groups.hpp"

#include <algorithm>
#include <cstddef>

namespace talvorin {

std::vector<std::int32_t> groups_for_workers(const std::vector<std::int32_t>& group_sizes,
                                             std::int32_t workers) {
  std::vector<std::int32_t> groups(static_cast<std::size_t>(std::max(workers, 0)), 0);
  std::int64_t total = 0;
  for (const std::int32_t size : group_sizes) total += std::max(size, 0);
  if (total == 0) return groups;
  for (std::int32_t worker = 0; worker < workers; ++worker) {
    // The processor this worker stands for, so that a group holding a quarter
    // of the processors gets a quarter of the workers.
    std::int64_t processor = std::int64_t{worker} * total / workers;
    std::size_t group = 0;
    while (processor >= std::max(group_sizes[group], 0)) {
      processor -= std::max(group_sizes[group], 0);
      ++group;
    }
    groups[static_cast<std::size_t>(worker)] = static_cast<std::int32_t>(group);
  }
  return groups;
}

}  // namespace talvorin
