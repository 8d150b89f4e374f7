#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace talvorin {

// Which of a parallel_for's workers a thread is: its index among `count`.
struct WorkerSlot {
  std::int32_t index = 0;
  std::int32_t count = 1;
};

// The processor group of each of `workers` workers, given the active
// processors of each group: the groups get shares of the workers in
// proportion to their sizes, worker i the group that holds the processor at
// i * total / workers counted across the groups in order. Every worker is in
// group 0 when there are no groups or no active processors.
std::vector<std::int32_t> groups_for_workers(const std::vector<std::int32_t>& group_sizes,
                                             std::int32_t workers);

// One processor group as GetLogicalProcessorInformationEx describes it.
struct ProcessorGroup {
  std::int32_t active_processors = 0;
  std::uint64_t active_mask = 0;
};

// The groups of a GetLogicalProcessorInformationEx(RelationGroup) answer, in
// group order: records of Relationship and Size (32-bit, little-endian), the
// group record holding ActiveGroupCount (16-bit at byte 10) entries of 48
// bytes from byte 32, each with ActiveProcessorCount at byte 1 and
// ActiveProcessorMask (64-bit) at byte 40. Nothing is read past the answer or
// past a record's Size; a malformed answer gives the groups read before the
// fault, or none.
std::vector<ProcessorGroup> groups_from_relation_group(std::span<const std::byte> answer);

// Called by each worker thread before its work: where the system leaves a
// process's threads in one processor group (Windows 10, Server 2016 and
// 2019), puts the worker in its share's whole group; elsewhere does nothing.
// One implementation per system, chosen by the build.
void enter_worker_group(WorkerSlot slot);

}  // namespace talvorin
