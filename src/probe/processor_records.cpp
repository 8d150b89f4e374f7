#include "probe/processor_records.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "common/byte_view.hpp"

namespace talvorin {

namespace {

// Each read below lies within a record that take_record measured, so the
// zero in place of a field past the end is never used.
template <typename T>
T read_at(ByteView bytes, std::size_t offset) {
  return read_little_endian<T>(bytes, offset).value_or(T{0});
}

// Splits the front record off rest. A record too short for its own fields or
// longer than what is left ends the walk (empty result) instead of reading
// past the buffer or never advancing.
ByteView take_record(ByteView& rest) {
  constexpr std::size_t fixed_part = offsetof(ProcessorRecord, group_mask);
  if (rest.size() < fixed_part) return {};
  const std::size_t size = read_at<std::uint32_t>(rest, offsetof(ProcessorRecord, size));
  const std::size_t groups = read_at<std::uint16_t>(rest, offsetof(ProcessorRecord, group_count));
  if (size > rest.size() || fixed_part + groups * sizeof(GroupAffinityEntry) > size) return {};
  const ByteView record = rest.first(size);
  rest = rest.subspan(size);
  return record;
}

// Queries until the answer fits, starting with room for exactly one record in
// local storage, and returns walk(answer); nothing when the query fails.
template <typename Walk>
auto walk_answer(const ProcessorInfoQuery& query, std::uint32_t relationship, Walk walk)
    -> std::optional<decltype(walk(ByteView{}))> {
  alignas(ProcessorRecord) std::array<std::byte, sizeof(ProcessorRecord)> local;
  std::unique_ptr<std::byte[]> heap;
  std::byte* buffer = local.data();
  std::uint32_t capacity = sizeof local;
  for (;;) {
    std::uint32_t length = capacity;
    const std::uint32_t error = query(relationship, buffer, length);
    if (error == 0) return walk(ByteView(buffer, std::min(length, capacity)));
    // A needed size that does not grow would ask the same question forever.
    if (error != error_insufficient_buffer || length <= capacity) return std::nullopt;
    heap.reset(new (std::nothrow) std::byte[length]);
    if (!heap) return std::nullopt;
    buffer = heap.get();
    capacity = length;
  }
}

std::uint64_t logical_processors_in(ByteView answer) {
  std::uint64_t count = 0;
  for (ByteView record = take_record(answer); !record.empty(); record = take_record(answer)) {
    const std::size_t groups =
        read_at<std::uint16_t>(record, offsetof(ProcessorRecord, group_count));
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t entry =
          offsetof(ProcessorRecord, group_mask) + g * sizeof(GroupAffinityEntry);
      count += static_cast<std::uint64_t>(std::popcount(read_at<std::uint64_t>(record, entry)));
    }
  }
  return count;
}

CoreSplit split_by_efficiency_class(ByteView answer) {
  std::array<std::int32_t, 256> cores_of_class{};
  std::int32_t cores = 0;
  std::size_t highest = 0;
  for (ByteView record = take_record(answer); !record.empty(); record = take_record(answer)) {
    const std::size_t efficiency_class =
        read_at<std::uint8_t>(record, offsetof(ProcessorRecord, efficiency_class));
    ++cores_of_class[efficiency_class];
    ++cores;
    highest = std::max(highest, efficiency_class);
  }
  const std::int32_t performance = cores_of_class[highest];
  if (performance == cores) return {};
  return {performance, cores - performance};
}

}  // namespace

std::int32_t count_logical_processors_with(const ProcessorInfoQuery& query) {
  const std::optional<std::uint64_t> count =
      walk_answer(query, relation_processor_package, logical_processors_in);
  if (!count) return 0;
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(*count, std::numeric_limits<std::int32_t>::max()));
}

CoreSplit split_cores_with(const ProcessorInfoQuery& query) {
  return walk_answer(query, relation_processor_core, split_by_efficiency_class)
      .value_or(CoreSplit{});
}

}  // namespace talvorin
