#include "context/context.hpp"

#include <algorithm>
#include <bit>

namespace talvorin {

UsableProcessors usable_processors_from(const WindowsAffinity& affinity,
                                        std::int32_t logical_cpus) {
  UsableProcessors usable{logical_cpus, "CPU affinity"};
  const auto take = [&](std::int32_t count, const char* why) {
    if (count < usable.count) usable = {count, why};
  };
  if (affinity.process_groups.size() > 1) {
    // Threads in several groups: the process may use each listed group whole,
    // and GetProcessAffinityMask's masks, of one group or zero, say nothing.
    std::int32_t count = 0;
    for (const std::uint16_t group : affinity.process_groups) {
      if (group < affinity.group_sizes.size()) count += affinity.group_sizes[group];
    }
    if (count > 0) take(count, "processor groups");
    return usable;
  }
  if (affinity.process_mask == 0) return usable;
  // A job's affinity also narrows the process mask; name the job when it is
  // what sets the count.
  if (affinity.job_mask != 0) take(std::popcount(affinity.job_mask), "job object");
  if (affinity.process_mask != affinity.system_mask) {
    take(std::popcount(affinity.process_mask), "CPU affinity");
  } else if (affinity.spans_groups && affinity.process_groups.size() == 1 &&
             affinity.group_sizes.size() > 1) {
    // One whole group where the system would span them all: the process was
    // confined to it.
    take(std::popcount(affinity.system_mask), "one processor group");
  }
  return usable;
}

std::optional<CpuQuota> quota_from_job_cpu_rate(const JobCpuRateControl& control,
                                                std::int32_t logical_cpus) {
  // The flags as documented with JOBOBJECT_CPU_RATE_CONTROL_INFORMATION:
  // https://learn.microsoft.com/en-us/windows/win32/api/winnt/ns-winnt-jobobject_cpu_rate_control_information
  constexpr std::uint32_t enable = 0x1;
  constexpr std::uint32_t weight_based = 0x2;
  constexpr std::uint32_t hard_cap = 0x4;
  constexpr std::uint32_t min_max_rate = 0x10;
  constexpr std::uint32_t whole_machine = 10'000;
  if ((control.control_flags & enable) == 0 || (control.control_flags & weight_based) != 0)
    return std::nullopt;
  std::uint32_t cap = 0;
  if ((control.control_flags & min_max_rate) != 0) {
    cap = control.rate >> 16;  // MaxRate
  } else if ((control.control_flags & hard_cap) != 0) {
    cap = control.rate;  // CpuRate
  }
  if (cap == 0 || cap >= whole_machine) return std::nullopt;
  return CpuQuota{static_cast<double>(cap) * logical_cpus / whole_machine, "job object CPU rate"};
}

std::optional<MemoryHeadroom> headroom_from_job_limits(const JobMemoryLimits& limits,
                                                       std::uint64_t committed) {
  // https://learn.microsoft.com/en-us/windows/win32/api/winnt/ns-winnt-jobobject_basic_limit_information
  constexpr std::uint32_t process_memory = 0x100;  // JOB_OBJECT_LIMIT_PROCESS_MEMORY
  constexpr std::uint32_t job_memory = 0x200;      // JOB_OBJECT_LIMIT_JOB_MEMORY
  std::optional<MemoryHeadroom> least;
  const auto take = [&](std::uint64_t limit, const char* why) {
    const std::uint64_t room = limit > committed ? limit - committed : 0;
    if (!least || room < least->bytes) least = MemoryHeadroom{room, why};
  };
  if ((limits.limit_flags & process_memory) != 0) {
    take(limits.process_memory_limit, "job object process memory limit");
  }
  if ((limits.limit_flags & job_memory) != 0) {
    take(limits.job_memory_limit, "job object memory limit");
  }
  return least;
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
