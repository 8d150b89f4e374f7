#include "membench/worker_groups.hpp"

#include <algorithm>
#include <cstddef>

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

namespace {

// A little-endian unsigned field of `Bytes` bytes at `offset`, which the
// caller has checked lies within the answer.
template <std::size_t Bytes>
std::uint64_t field_at(std::span<const std::byte> answer, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < Bytes; ++k) {
    value |= std::uint64_t{std::to_integer<std::uint8_t>(answer[offset + k])} << (8 * k);
  }
  return value;
}

}  // namespace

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
    const std::uint64_t relationship = field_at<4>(answer, record);
    const std::uint64_t size = field_at<4>(answer, record + 4);
    if (size < header_bytes || size > answer.size() - record) break;
    if (relationship == relation_group && size >= first_group_at) {
      const std::uint64_t active_groups = field_at<2>(answer, record + active_group_count_at);
      for (std::uint64_t g = 0; g < active_groups; ++g) {
        const std::size_t entry = first_group_at + g * group_bytes;
        if (entry + group_bytes > size) break;
        groups.push_back(
            {static_cast<std::int32_t>(field_at<1>(answer, record + entry + active_count_at)),
             field_at<8>(answer, record + entry + active_mask_at)});
      }
      return groups;
    }
    record += size;
  }
  return groups;
}

}  // namespace talvorin
