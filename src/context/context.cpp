#include "context/context.hpp"

#include <algorithm>
#include <bit>

namespace talvorin {

UsableProcessors usable_processors_from(const WindowsAffinity& affinity,
                                        std::int32_t logical_cpus) {
  if (affinity.process_mask == 0) return {logical_cpus, "CPU affinity"};
  UsableProcessors usable{logical_cpus, "CPU affinity"};
  const auto take = [&](std::uint64_t mask, const char* why) {
    const std::int32_t count = std::popcount(mask);
    if (count < usable.count) usable = {count, why};
  };
  // A job's affinity also narrows the process mask; name the job when it is
  // what sets the count.
  if (affinity.job_mask != 0) take(affinity.job_mask, "job object");
  if (affinity.process_mask != affinity.system_mask) {
    take(affinity.process_mask, "CPU affinity");
  } else if (!affinity.spans_groups) {
    take(affinity.system_mask, "one processor group");
  }
  return usable;
}

std::optional<std::string> memory_shortfall(const std::optional<MemoryHeadroom>& headroom,
                                            std::uint64_t needed_bytes) {
  if (!headroom || headroom->bytes >= needed_bytes) return std::nullopt;
  constexpr std::uint64_t mb = 1'000'000;
  return "this process may use " + std::to_string(headroom->bytes / mb) + " MB (" +
         headroom->limited_by + "), a run needs " + std::to_string((needed_bytes + mb - 1) / mb) +
         " MB";
}

}  // namespace talvorin
