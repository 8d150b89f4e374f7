#include "context/os_context.hpp"

#include "common/windows_api.hpp"

#include <psapi.h>

#include <vector>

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

// The active processors of each processor group:
// https://learn.microsoft.com/en-us/windows/win32/api/winbase/nf-winbase-getactiveprocessorgroupcount
// https://learn.microsoft.com/en-us/windows/win32/api/winbase/nf-winbase-getactiveprocessorcount
std::vector<std::int32_t> group_sizes() {
  std::vector<std::int32_t> sizes;
  const WORD groups = GetActiveProcessorGroupCount();
  for (WORD group = 0; group < groups; ++group) {
    sizes.push_back(static_cast<std::int32_t>(GetActiveProcessorCount(group)));
  }
  return sizes;
}

// The groups this process's threads are in; a group is listed when a thread
// of the process is assigned to a processor in it:
// https://learn.microsoft.com/en-us/windows/win32/api/processtopologyapi/nf-processtopologyapi-getprocessgroupaffinity
// Looked up by name, as Wine lacks it; empty when it cannot answer.
std::vector<std::uint16_t> process_groups() {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return {};
  using Query = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  // Through void (*)(), the generic function pointer, which any function
  // pointer may be cast to and back from.
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "GetProcessGroupAffinity")));
  if (query == nullptr) return {};
  // One slot per possible group: the array holds at most that many.
  USHORT count = static_cast<USHORT>(GetMaximumProcessorGroupCount());
  std::vector<USHORT> groups(count);
  if (count == 0 || !query(GetCurrentProcess(), &count, groups.data())) return {};
  groups.resize(count);
  return {groups.begin(), groups.end()};
}

}  // namespace

UsableProcessors usable_processors(std::int32_t logical_cpus) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  // https://learn.microsoft.com/en-us/windows/win32/api/winbase/nf-winbase-getprocessaffinitymask
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    return {logical_cpus, "CPU affinity"};
  }
  WindowsAffinity affinity{process_mask,  system_mask,     0, processes_span_groups(),
                           group_sizes(), process_groups()};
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
  static_assert(JOB_OBJECT_CPU_RATE_CONTROL_ENABLE == 0x1 &&
                JOB_OBJECT_CPU_RATE_CONTROL_WEIGHT_BASED == 0x2 &&
                JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP == 0x4);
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
  static_assert(JOB_OBJECT_LIMIT_PROCESS_MEMORY == 0x100 && JOB_OBJECT_LIMIT_JOB_MEMORY == 0x200);
  return headroom_from_job_limits(
      {job->BasicLimitInformation.LimitFlags, job->ProcessMemoryLimit, job->JobMemoryLimit},
      committed);
}

}  // namespace os_context

}  // namespace talvorin
