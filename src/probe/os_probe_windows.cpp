#include "probe/os_probe.hpp"

#include <cstddef>
#include <iterator>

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

// Read only where the processor has no CPUID: on Windows on ARM the name
// Windows reports is the registry's ProcessorNameString, which it writes at
// boot ("Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU").
// RegGetValueW with RRF_RT_REG_SZ fails on any other value type and ends the
// string with a null even where the stored value has none
// (learn.microsoft.com/en-us/windows/win32/api/winreg/nf-winreg-reggetvaluew),
// and a name too long for the buffer fails with ERROR_MORE_DATA, which leaves
// it unnamed. WideCharToMultiByte turns it into UTF-8
// (learn.microsoft.com/en-us/windows/win32/api/stringapiset/nf-stringapiset-widechartomultibyte).
std::string brand_text() {
  wchar_t name[256]{};
  DWORD size = sizeof name;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                   L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
    return {};
  char text[4 * std::size(name)];
  const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, text, static_cast<int>(sizeof text),
                                         nullptr, nullptr);
  return length > 1 ? std::string(text, static_cast<std::size_t>(length - 1)) : std::string();
}

}  // namespace os_probe

}  // namespace talvorin
