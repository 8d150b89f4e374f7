#include "probe/os_probe.hpp"

#include <cstddef>

#include "probe/processor_records.hpp"

#include "common/windows_api.hpp"

namespace talvorin {

// The record walk reads its own declaration of the layout; hold it to the
// system's.
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Size) ==
              offsetof(ProcessorRecord, size));
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) +
                  offsetof(PROCESSOR_RELATIONSHIP, Flags) + 1 ==
              offsetof(ProcessorRecord, efficiency_class));
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) +
                  offsetof(PROCESSOR_RELATIONSHIP, GroupCount) ==
              offsetof(ProcessorRecord, group_count));
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) +
                  offsetof(PROCESSOR_RELATIONSHIP, GroupMask) ==
              offsetof(ProcessorRecord, group_mask));
static_assert(sizeof(GROUP_AFFINITY) == sizeof(GroupAffinityEntry));
static_assert(offsetof(GROUP_AFFINITY, Mask) == offsetof(GroupAffinityEntry, mask));
static_assert(RelationProcessorCore == relation_processor_core);
static_assert(RelationProcessorPackage == relation_processor_package);
static_assert(ERROR_INSUFFICIENT_BUFFER == error_insufficient_buffer);
static_assert(sizeof(MEMORYSTATUSEX) == 64);

namespace os_probe {

namespace {
std::uint32_t query_processor_information(std::uint32_t relationship, std::byte* buffer,
                                          std::uint32_t& length) {
  DWORD returned = length;
  const BOOL ok = GetLogicalProcessorInformationEx(
      static_cast<LOGICAL_PROCESSOR_RELATIONSHIP>(relationship),
      reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer), &returned);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  length = returned;
  return error;
}
}  // namespace

std::int32_t logical_processors() {
  return count_logical_processors_with(query_processor_information);
}

std::uint64_t total_memory_bytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

CoreSplit core_split() { return split_cores_with(query_processor_information); }

// Only x86-64 Windows is a target, and CPUID names its processors.
std::string brand_text() { return {}; }

}  // namespace os_probe

}  // namespace talvorin
