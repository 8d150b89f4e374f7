#include "membench/worker_groups.hpp"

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

}  // namespace talvorin
