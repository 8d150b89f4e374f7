#include "membench/worker_groups.hpp"

#include <cstddef>
#include <vector>

#include "common/windows_api.hpp"

namespace talvorin {

namespace {

// The active processors of each processor group, and their masks.
struct GroupTable {
  std::vector<std::int32_t> sizes;
  std::vector<KAFFINITY> masks;
};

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
// https://learn.microsoft.com/en-us/windows/win32/api/winnt/ns-winnt-group_relationship
GroupTable read_group_table() {
  DWORD length = 0;
  GetLogicalProcessorInformationEx(RelationGroup, nullptr, &length);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) return {};
  std::vector<unsigned char> buffer(length);
  auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
  if (!GetLogicalProcessorInformationEx(RelationGroup, info, &length) ||
      info->Relationship != RelationGroup) {
    return {};
  }
  const GROUP_RELATIONSHIP& groups = info->Group;
  // GroupInfo is declared with one element and holds ActiveGroupCount of them
  // within the buffer the call filled.
  const std::size_t room =
      (length - offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Group.GroupInfo)) /
      sizeof(PROCESSOR_GROUP_INFO);
  GroupTable table;
  for (std::size_t g = 0; g < groups.ActiveGroupCount && g < room; ++g) {
    table.sizes.push_back(groups.GroupInfo[g].ActiveProcessorCount);
    table.masks.push_back(groups.GroupInfo[g].ActiveProcessorMask);
  }
  return table;
}

// The groups to spread the workers over; empty where the system spreads them
// itself, where there is one group, or where the process keeps an affinity.
GroupTable groups_to_spread_over() {
  if (processes_span_groups() || !process_has_its_whole_group()) return {};
  GroupTable table = read_group_table();
  if (table.sizes.size() < 2) return {};
  return table;
}

}  // namespace

void enter_worker_group(WorkerSlot slot) {
  // Read once: the groups do not change while the program runs.
  static const GroupTable table = groups_to_spread_over();
  if (table.sizes.empty() || slot.index < 0 || slot.index >= slot.count) return;
  const std::vector<std::int32_t> groups = groups_for_workers(table.sizes, slot.count);
  const auto group = static_cast<std::size_t>(groups[static_cast<std::size_t>(slot.index)]);
  // The whole group, never one processor of it: the scheduler still places
  // the worker within the group. A failure leaves it in its creator's group.
  GROUP_AFFINITY affinity{};
  affinity.Mask = table.masks[group];
  affinity.Group = static_cast<WORD>(group);
  SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr);
}

}  // namespace talvorin
