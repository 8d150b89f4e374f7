#include "context/os_context.hpp"

namespace talvorin {

namespace os_context {

// macOS and the rest: no affinity masks, quotas or memory limits to read.
UsableProcessors usable_processors(std::int32_t logical_cpus) {
  return {logical_cpus, "CPU affinity"};
}

std::optional<CpuQuota> cpu_quota() { return std::nullopt; }

std::optional<MemoryHeadroom> memory_headroom() { return std::nullopt; }

}  // namespace os_context

}  // namespace talvorin
