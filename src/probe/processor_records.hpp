#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "probe/core_split.hpp"

namespace talvorin {

// The processor records that GetLogicalProcessorInformationEx returns for
// cores and packages, declared here so that the walk over them builds and is
// tested on every platform. Multi-byte fields are little-endian.
struct GroupAffinityEntry {
  std::uint64_t mask;
  std::uint16_t group;
  std::uint16_t reserved[3];
};

struct ProcessorRecord {
  std::uint32_t relationship;
  std::uint32_t size;  // of the whole record, group entries included
  std::uint8_t flags;
  std::uint8_t efficiency_class;  // higher is faster; 0 on systems that do not tell
  std::uint8_t reserved[20];
  std::uint16_t group_count;
  GroupAffinityEntry group_mask[1];  // group_count entries
};

static_assert(sizeof(GroupAffinityEntry) == 16);
static_assert(offsetof(ProcessorRecord, size) == 4);
static_assert(offsetof(ProcessorRecord, efficiency_class) == 9);
static_assert(offsetof(ProcessorRecord, group_count) == 30);
static_assert(offsetof(ProcessorRecord, group_mask) == 32);
static_assert(sizeof(ProcessorRecord) == 48, "one package in one processor group");

inline constexpr std::uint32_t relation_processor_core = 0;
inline constexpr std::uint32_t relation_processor_package = 3;
inline constexpr std::uint32_t error_insufficient_buffer = 122;

// One call of GetLogicalProcessorInformationEx followed, on failure, by
// GetLastError: returns 0 with length set to the bytes written, or the error
// code, with length set to the bytes needed when that is
// error_insufficient_buffer.
using ProcessorInfoQuery = std::function<std::uint32_t(std::uint32_t relationship,
                                                       std::byte* buffer, std::uint32_t& length)>;

// Logical processors over all packages and all their processor groups; 0 when
// the query fails or no memory is left for its answer.
std::int32_t count_logical_processors_with(const ProcessorInfoQuery& query);

// Cores of the highest efficiency class are performance cores, all others
// efficiency cores; both 0 when every core has the same class or the query fails.
CoreSplit split_cores_with(const ProcessorInfoQuery& query);

}  // namespace talvorin
