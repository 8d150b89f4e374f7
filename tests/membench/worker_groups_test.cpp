#include "membench/worker_groups.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

TEST(GroupsForWorkers, SharesInProportionToTheGroupSizes) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> group_sizes;
    std::int32_t workers;
    std::vector<std::int32_t> groups;
  };
  std::vector<std::int32_t> two_by_64(64, 0);
  two_by_64.insert(two_by_64.end(), 64, 1);
  std::vector<std::int32_t> sixty_four_and_sixteen(64, 0);
  sixty_four_and_sixteen.insert(sixty_four_and_sixteen.end(), 16, 1);
  const Case cases[] = {
      {"2x64, one worker per processor", {64, 64}, 128, two_by_64},
      {"2x64, 4 workers", {64, 64}, 4, {0, 0, 1, 1}},
      {"2x64, 3 workers", {64, 64}, 3, {0, 0, 1}},
      {"64+16, one worker per processor", {64, 16}, 80, sixty_four_and_sixteen},
      {"64+16, 5 workers: 4 and 1", {64, 16}, 5, {0, 0, 0, 0, 1}},
      {"64+16, 10 workers: 8 and 2", {64, 16}, 10, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"1 group", {12}, 4, {0, 0, 0, 0}},
      {"4 groups of 48, 8 workers", {48, 48, 48, 48}, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"4 uneven groups, 6 workers", {64, 64, 32, 32}, 6, {0, 0, 1, 1, 2, 3}},
      {"more workers than processors", {2, 2}, 6, {0, 0, 0, 1, 1, 1}},
      {"a group with nothing active gets nobody", {4, 0, 4}, 4, {0, 0, 2, 2}},
      {"no groups", {}, 3, {0, 0, 0}},
      {"no workers", {64, 64}, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(groups_for_workers(c.group_sizes, c.workers), c.groups) << c.name;
  }
}

namespace {

void put(std::vector<std::byte>& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t k = 0; k < width; ++k) {
    bytes[at + k] = static_cast<std::byte>((value >> (8 * k)) & 0xFF);
  }
}

// A RelationGroup record as GetLogicalProcessorInformationEx writes it:
// Relationship 4, Size, MaximumGroupCount, ActiveGroupCount, then one
// PROCESSOR_GROUP_INFO of 48 bytes per group.
std::vector<std::byte> group_record(const std::vector<ProcessorGroup>& groups) {
  std::vector<std::byte> bytes(32 + 48 * groups.size());
  put(bytes, 0, 4, 4);
  put(bytes, 4, bytes.size(), 4);
  put(bytes, 8, groups.size(), 2);
  put(bytes, 10, groups.size(), 2);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    put(bytes, 32 + 48 * g, 64, 1);  // MaximumProcessorCount
    put(bytes, 32 + 48 * g + 1, static_cast<std::uint64_t>(groups[g].active_processors), 1);
    put(bytes, 32 + 48 * g + 40, groups[g].active_mask, 8);
  }
  return bytes;
}

std::vector<std::int32_t> counts(const std::vector<ProcessorGroup>& groups) {
  std::vector<std::int32_t> result;
  for (const ProcessorGroup& group : groups) result.push_back(group.active_processors);
  return result;
}

std::vector<std::uint64_t> masks(const std::vector<ProcessorGroup>& groups) {
  std::vector<std::uint64_t> result;
  for (const ProcessorGroup& group : groups) result.push_back(group.active_mask);
  return result;
}

}  // namespace

TEST(GroupsFromRelationGroup, ReadsTheGroupTableAndNothingPastIt) {
  const std::vector<ProcessorGroup> two_by_64{{64, ~0ULL}, {64, ~0ULL}};
  const std::vector<ProcessorGroup> sixty_four_and_sixteen{{64, ~0ULL}, {16, 0xFFFF}};
  const std::vector<ProcessorGroup> four{{48, (1ULL << 48) - 1},
                                         {48, (1ULL << 48) - 1},
                                         {40, (1ULL << 40) - 1},
                                         {40, 0xFF00FFFFFFFFULL}};
  for (const auto& table :
       {two_by_64, sixty_four_and_sixteen, four, std::vector<ProcessorGroup>{{12, 0xFFF}}}) {
    const std::vector<ProcessorGroup> read = groups_from_relation_group(group_record(table));
    EXPECT_EQ(counts(read), counts(table));
    EXPECT_EQ(masks(read), masks(table));
  }

  // A record of another relationship before it is stepped over.
  std::vector<std::byte> other(16);
  put(other, 0, 0, 4);
  put(other, 4, 16, 4);
  std::vector<std::byte> after_other = other;
  const std::vector<std::byte> groups = group_record(sixty_four_and_sixteen);
  after_other.insert(after_other.end(), groups.begin(), groups.end());
  EXPECT_EQ(counts(groups_from_relation_group(after_other)), counts(sixty_four_and_sixteen));

  // Cut short: only whole entries within the answer and the record count.
  std::vector<std::byte> cut = groups;
  cut.resize(32 + 48 + 20);
  EXPECT_TRUE(groups_from_relation_group(cut).empty()) << "Size runs past the answer";
  std::vector<std::byte> short_size = groups;
  put(short_size, 4, 32 + 48 + 20, 4);
  EXPECT_EQ(counts(groups_from_relation_group(short_size)), std::vector<std::int32_t>{64});
  std::vector<std::byte> too_many = groups;
  put(too_many, 10, 9, 2);
  EXPECT_EQ(counts(groups_from_relation_group(too_many)), counts(sixty_four_and_sixteen));
  std::vector<std::byte> zero_size = groups;
  put(zero_size, 4, 0, 4);
  EXPECT_TRUE(groups_from_relation_group(zero_size).empty());
  EXPECT_TRUE(groups_from_relation_group({}).empty());
  EXPECT_TRUE(groups_from_relation_group(std::vector<std::byte>(7)).empty());
}

}  // namespace talvorin
