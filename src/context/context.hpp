#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvorin {

// What this process may use of the machine, as far as the system says. The
// probe describes the machine; this describes the share of it that a run
// actually gets: restricted processors, a CPU quota, a memory limit.

struct UsableProcessors {
  std::int32_t count = 0;  // 0 when the system cannot tell
  const char* restricted_by = "CPU affinity";
};

struct CpuQuota {
  double processors = 0.0;
  const char* source = "";  // e.g. "cgroup cpu.max"
};

struct MemoryHeadroom {
  std::uint64_t bytes = 0;
  const char* limited_by = "";  // e.g. "memory cgroup limit"
};

// What Windows says of the processors a process may use. A process is
// confined to one processor group up to Windows 10 and Server 2019 (where the
// sweep puts its workers in every group itself, see membench/worker_groups.hpp);
// from Windows 11 and Server 2022 its threads span all groups unless it was
// confined to one (`start /node`, an inherited affinity), and
// GetProcessAffinityMask's masks then describe only one of the groups.
struct WindowsAffinity {
  std::uint64_t process_mask = 0;  // 0: threads in several groups
  std::uint64_t system_mask = 0;   // the active processors of the process's group
  std::uint64_t job_mask = 0;      // a job object's affinity limit; 0 for none
  bool spans_groups = false;       // Windows 11 or Server 2022 and later
  // The active processors of each group, in group order
  // (GetActiveProcessorCount of each group); empty when unknown.
  std::vector<std::int32_t> group_sizes;
  // The groups the process's threads are in (GetProcessGroupAffinity);
  // empty when unknown.
  std::vector<std::uint16_t> process_groups;
};

// The processors the masks allow, at most logical_cpus, and what restricts
// them when they are fewer. With threads in several groups each listed group
// counts whole and the process mask is not read; in one group the process
// mask counts. A whole group on a machine of several is a restriction only
// where the system would otherwise span the groups.
UsableProcessors usable_processors_from(const WindowsAffinity& affinity, std::int32_t logical_cpus);

// A job object's CPU rate control as QueryInformationJobObject gives it
// (JOBOBJECT_CPU_RATE_CONTROL_INFORMATION): ControlFlags, and the DWORD that
// holds CpuRate, or Weight, or MinRate in its low and MaxRate in its high word.
struct JobCpuRateControl {
  std::uint32_t control_flags = 0;
  std::uint32_t rate = 0;
};

// The processors' worth that a hard cap leaves this process: CpuRate (or
// MaxRate) is cycles per 10,000 of the whole machine's, so 2,500 on 8 logical
// processors is 2 processors, as `docker run --cpus=2` sets it. Nothing for
// a weight, which is relative, for no control, or for a cap of everything.
std::optional<CpuQuota> quota_from_job_cpu_rate(const JobCpuRateControl& control,
                                                std::int32_t logical_cpus);

// A job object's memory limits as JOBOBJECT_EXTENDED_LIMIT_INFORMATION gives
// them: BasicLimitInformation.LimitFlags, ProcessMemoryLimit, JobMemoryLimit.
struct JobMemoryLimits {
  std::uint32_t limit_flags = 0;
  std::uint64_t process_memory_limit = 0;
  std::uint64_t job_memory_limit = 0;
};

// What the tighter of the job's limits leaves above `committed` bytes (the
// process's own commit, which both limits count); nothing when neither flag
// (JOB_OBJECT_LIMIT_PROCESS_MEMORY, JOB_OBJECT_LIMIT_JOB_MEMORY) is set.
std::optional<MemoryHeadroom> headroom_from_job_limits(const JobMemoryLimits& limits,
                                                       std::uint64_t committed);

// A memory limit's text for the failure before the first run, or nothing when
// `needed_bytes` fit: "this process may use 200 MB (memory cgroup limit), a
// run needs 320 MB" (MB of 10^6 bytes; what is left rounds down, what is
// needed up).
std::optional<std::string> memory_shortfall(const std::optional<MemoryHeadroom>& headroom,
                                            std::uint64_t needed_bytes);

}  // namespace talvorin
