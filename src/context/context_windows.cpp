#include "context/context.hpp"

#include "common/windows_api.hpp"

#include <psapi.h>

namespace talvorin {

namespace os_context {

namespace {

// Windows 11 and Server 2022 let a process span processor groups; they are
// also the first to export GetProcessDefaultCpuSetMasks, which kernel32 is
// asked for by name so that older systems still start the program.
bool processes_span_groups() {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 != nullptr && GetProcAddress(kernel32, "GetProcessDefaultCpuSetMasks") != nullptr;
}

// The limits of the job this process runs in; nothing outside a job.
std::optional<JOBOBJECT_EXTENDED_LIMIT_INFORMATION> job_limits() {
  BOOL in_job = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job) return std::nullopt;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                 nullptr)) {
    return std::nullopt;
  }
  return limits;
}

}  // namespace

UsableProcessors usable_processors(std::int32_t logical_cpus) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    return {logical_cpus, "CPU affinity"};
  }
  WindowsAffinity affinity{process_mask, system_mask, 0, processes_span_groups()};
  const std::optional<JOBOBJECT_EXTENDED_LIMIT_INFORMATION> job = job_limits();
  if (job && (job->BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_AFFINITY) != 0) {
    affinity.job_mask = job->BasicLimitInformation.Affinity;
  }
  return usable_processors_from(affinity, logical_cpus);
}

// The CPU rate control of the job this process runs in. With a null handle
// the query answers for the process's immediate job only; a cap set on an
// outer job of nested jobs is not seen:
// https://learn.microsoft.com/en-us/windows/win32/api/jobapi2/nf-jobapi2-queryinformationjobobject
std::optional<CpuQuota> cpu_quota() {
  BOOL in_job = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job) return std::nullopt;
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION control{};
  if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &control,
                                 sizeof control, nullptr)) {
    return std::nullopt;
  }
  // The rate is a share of every processor of the machine, in all groups.
  const DWORD processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return quota_from_job_cpu_rate({control.ControlFlags, control.CpuRate},
                                 static_cast<std::int32_t>(processors));
}

std::optional<MemoryHeadroom> memory_headroom() {
  const std::optional<JOBOBJECT_EXTENDED_LIMIT_INFORMATION> job = job_limits();
  if (!job) return std::nullopt;
  // Both limits count committed memory. This process's own commit is known;
  // other processes of the job share its job limit, which then leaves less.
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  const std::uint64_t committed =
      K32GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)
          ? counters.PrivateUsage
          : 0;
  std::optional<MemoryHeadroom> least;
  const auto take = [&](std::uint64_t limit, const char* why) {
    const std::uint64_t room = limit > committed ? limit - committed : 0;
    if (!least || room < least->bytes) least = MemoryHeadroom{room, why};
  };
  const DWORD flags = job->BasicLimitInformation.LimitFlags;
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
    take(job->ProcessMemoryLimit, "job object process memory limit");
  }
  if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
    take(job->JobMemoryLimit, "job object memory limit");
  }
  return least;
}

}  // namespace os_context

}  // namespace talvorin
