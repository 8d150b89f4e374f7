#include <sched.h>
#include <cerrno>

#include "context/cgroup.hpp"
#include "context/os_context.hpp"

namespace talvorin {

namespace os_context {

UsableProcessors usable_processors(std::int32_t logical_cpus) {
  // The kernel refuses a mask smaller than its own CPU limit with EINVAL, so
  // the mask grows until it fits. sched_getaffinity covers taskset, a batch
  // system's task binding and a cgroup cpuset alike.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* mask = CPU_ALLOC(static_cast<unsigned>(cpus));
    if (mask == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<unsigned>(cpus));
    const int result = sched_getaffinity(0, size, mask);
    const int error = errno;
    const int count = result == 0 ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (result == 0) return {count < logical_cpus ? count : logical_cpus, "CPU affinity"};
    if (error != EINVAL) break;
  }
  return {logical_cpus, "CPU affinity"};
}

std::optional<CpuQuota> cpu_quota() { return cgroup_cpu_quota("/"); }

std::optional<MemoryHeadroom> memory_headroom() {
  const std::optional<std::uint64_t> bytes = cgroup_memory_headroom("/");
  if (!bytes) return std::nullopt;
  return MemoryHeadroom{*bytes, "memory cgroup limit"};
}

}  // namespace os_context

}  // namespace talvorin
