#include "membench/worker_groups.hpp"

#include <algorithm>
#include <cstddef>

#include "common/byte_view.hpp"

namespace talvorin {

std::vector<std::int32_t> groups_for_workers(const std::vector<std::int32_t>& group_sizes,
                                             std::int32_t workers) {
  std::vector<std::int32_t> groups(static_cast<std::size_t>(std::max(workers, 0)), 0);
  std::int64_t total = 0;
  for (const std::int32_t size : group_sizes) total += std::max(size, 0);
  if (total == 0) return groups;
  for (std::int32_t worker = 0; worker < workers; ++worker) {
    // The processor this worker stands for, so that a group holding a quarter
    // of the processors gets a quarter of the workers.
    std::int64_t processor = std::int64_t{worker} * total / workers;
    std::size_t group = 0;
    while (processor >= std::max(group_sizes[group], 0)) {
      processor -= std::max(group_sizes[group], 0);
      ++group;
    }
    groups[static_cast<std::size_t>(worker)] = static_cast<std::int32_t>(group);
  }
  return groups;
}

std::vector<ProcessorGroup> groups_from_relation_group(std::span<const std::byte> answer) {
  // The layout of SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX with GROUP_RELATIONSHIP:
  // https://learn.microsoft.com/en-us/windows/win32/api/winnt/ns-winnt-system_logical_processor_information_ex
  // https://learn.microsoft.com/en-us/windows/win32/api/winnt/ns-winnt-group_relationship
  // https://learn.microsoft.com/en-us/windows/win32/api/winnt/ns-winnt-processor_group_info
  constexpr std::uint64_t relation_group = 4;
  constexpr std::size_t header_bytes = 8;
  constexpr std::size_t active_group_count_at = 10;
  constexpr std::size_t first_group_at = 32;
  constexpr std::size_t group_bytes = 48;
  constexpr std::size_t active_count_at = 1;
  constexpr std::size_t active_mask_at = 40;
  std::vector<ProcessorGroup> groups;
  std::size_t record = 0;
  while (answer.size() - record >= header_bytes) {
    const std::uint64_t relationship =
        read_little_endian<std::uint32_t>(answer, record).value_or(0);
    const std::uint64_t size = read_little_endian<std::uint32_t>(answer, record + 4).value_or(0);
    if (size < header_bytes || size > answer.size() - record) break;
    if (relationship == relation_group && size >= first_group_at) {
      const std::uint64_t active_groups =
          read_little_endian<std::uint16_t>(answer, record + active_group_count_at).value_or(0);
      for (std::uint64_t g = 0; g < active_groups; ++g) {
        const std::size_t entry = first_group_at + g * group_bytes;
        if (entry + group_bytes > size) break;
        const std::size_t at = record + entry;
        const std::uint8_t active =
            read_little_endian<std::uint8_t>(answer, at + active_count_at).value_or(0);
        const std::uint64_t mask =
            read_little_endian<std::uint64_t>(answer, at + active_mask_at).value_or(0);
        groups.push_back({active, mask});
      }
      return groups;
    }
    record += size;
  }
  return groups;
}

}  // namespace talvorin
