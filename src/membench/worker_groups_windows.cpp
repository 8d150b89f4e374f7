#include "membench/worker_groups.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/windows_api.hpp"

namespace talvorin {

namespace {

// Up to Windows 10 and Server 2019 every new thread joins its creator's
// group; from Windows 11 and Server 2022 a process's threads span all groups
// by default, and those are the first to export GetProcessDefaultCpuSetMasks:
// https://learn.microsoft.com/en-us/windows/win32/procthread/processor-groups
// https://learn.microsoft.com/en-us/windows/win32/api/processtopologyapi/nf-processtopologyapi-setthreadgroupaffinity
bool processes_span_groups() {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 != nullptr && GetProcAddress(kernel32, "GetProcessDefaultCpuSetMasks") != nullptr;
}

// A process given an affinity within its group keeps it: only a process free
// to use its whole group is spread. GetProcessAffinityMask answers for the
// process's one group:
// https://learn.microsoft.com/en-us/windows/win32/api/winbase/nf-winbase-getprocessaffinitymask
bool process_has_its_whole_group() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
         process_mask != 0 && process_mask == system_mask;
}

// The groups as GetLogicalProcessorInformationEx(RelationGroup) lists them:
// https://learn.microsoft.com/en-us/windows/win32/api/sysinfoapi/nf-sysinfoapi-getlogicalprocessorinformationex
std::vector<ProcessorGroup> read_groups() {
  static_assert(RelationGroup == 4 &&
                offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Group.ActiveGroupCount) == 10 &&
                offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Group.GroupInfo) == 32 &&
                sizeof(PROCESSOR_GROUP_INFO) == 48 &&
                offsetof(PROCESSOR_GROUP_INFO, ActiveProcessorCount) == 1 &&
                offsetof(PROCESSOR_GROUP_INFO, ActiveProcessorMask) == 40);
  DWORD length = 0;
  GetLogicalProcessorInformationEx(RelationGroup, nullptr, &length);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) return {};
  std::vector<std::byte> answer(length);
  if (!GetLogicalProcessorInformationEx(
          RelationGroup, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(answer.data()),
          &length)) {
    return {};
  }
  answer.resize(std::min<std::size_t>(length, answer.size()));
  return groups_from_relation_group(answer);
}

// The groups to spread the workers over; empty where the system spreads them
// itself, where there is one group, or where the process keeps an affinity.
std::vector<ProcessorGroup> groups_to_spread_over() {
  if (processes_span_groups() || !process_has_its_whole_group()) return {};
  std::vector<ProcessorGroup> groups = read_groups();
  if (groups.size() < 2) return {};
  return groups;
}

// The active processors of each group, for the share of the workers.
std::vector<std::int32_t> sizes_of(const std::vector<ProcessorGroup>& groups) {
  std::vector<std::int32_t> sizes;
  for (const ProcessorGroup& group : groups) sizes.push_back(group.active_processors);
  return sizes;
}

}  // namespace

void enter_worker_group(WorkerSlot slot) {
  // Read once: the groups do not change while the program runs.
  static const std::vector<ProcessorGroup> groups = groups_to_spread_over();
  static const std::vector<std::int32_t> sizes = sizes_of(groups);
  if (groups.empty() || slot.index < 0 || slot.index >= slot.count) return;
  const auto group = static_cast<std::size_t>(
      groups_for_workers(sizes, slot.count)[static_cast<std::size_t>(slot.index)]);
  // The whole group, never one processor of it: the scheduler still places
  // the worker within the group. A failure leaves it in its creator's group.
  GROUP_AFFINITY affinity{};
  affinity.Mask = groups[group].active_mask;
  affinity.Group = static_cast<WORD>(group);
  SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr);
}

}  // namespace talvorin
