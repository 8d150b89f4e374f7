#include "probe/processor_records.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/little_endian.hpp"

namespace talvorin {

namespace {

using Bytes = std::vector<std::byte>;

// One processor record laid out by hand, independently of the declared
// structure: relationship at 0, size at 4, efficiency class at 9, group count
// at 30, then 16-byte group entries from 32 with the mask first.
Bytes record(std::uint32_t relationship, std::vector<std::uint64_t> masks,
             std::uint8_t efficiency_class = 0) {
  Bytes bytes(32 + 16 * masks.size());
  put_little_endian(bytes, 0, relationship, 4);
  put_little_endian(bytes, 4, bytes.size(), 4);
  put_little_endian(bytes, 9, efficiency_class, 1);
  put_little_endian(bytes, 30, masks.size(), 2);
  for (std::size_t g = 0; g < masks.size(); ++g) {
    put_little_endian(bytes, 32 + 16 * g, masks[g], 8);
    put_little_endian(bytes, 40 + 16 * g, g, 2);
  }
  return bytes;
}

Bytes package(std::vector<std::uint64_t> masks) {
  return record(relation_processor_package, masks);
}

Bytes core(std::uint64_t mask, std::uint8_t efficiency_class) {
  return record(relation_processor_core, {mask}, efficiency_class);
}

Bytes joined(std::vector<Bytes> records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// 8 performance cores with two threads each, then 16 efficiency cores.
Bytes hybrid_cores() {
  Bytes cores;
  for (int i = 0; i < 8; ++i) cores = joined({cores, core(0x3ull << (2 * i), 1)});
  for (int i = 0; i < 16; ++i) cores = joined({cores, core(1ull << (16 + i), 0)});
  return cores;
}

// Answers as GetLogicalProcessorInformationEx would: the n-th call sees the
// n-th answer (the last one repeating), too small a buffer gets error 122 and
// the size needed.
struct FakeSystem {
  std::vector<Bytes> package_answers{};
  Bytes core_answer{};
  std::uint32_t error = 0;           // when non-zero, every call fails with it
  bool size_needed_reported = true;  // false: error 122 leaves the length as offered
  std::vector<std::uint32_t> lengths_offered{};
  bool buffers_aligned = true;

  std::uint32_t operator()(std::uint32_t relationship, std::byte* buffer, std::uint32_t& length) {
    const std::size_t call = lengths_offered.size();
    lengths_offered.push_back(length);
    // A caller that keeps asking is at fault; fail it instead of hanging.
    if (call == 100) return 1;
    buffers_aligned = buffers_aligned && reinterpret_cast<std::uintptr_t>(buffer) % 8 == 0;
    if (error != 0) return error;
    const Bytes& answer = relationship == relation_processor_package
                              ? package_answers[std::min(call, package_answers.size() - 1)]
                              : core_answer;
    if (answer.size() > length) {
      if (size_needed_reported) length = static_cast<std::uint32_t>(answer.size());
      return error_insufficient_buffer;
    }
    std::copy(answer.begin(), answer.end(), buffer);
    length = static_cast<std::uint32_t>(answer.size());
    return 0;
  }

  ProcessorInfoQuery query() { return std::ref(*this); }
};

}  // namespace

TEST(CountLogicalProcessorsWith, SumsEveryGroupMaskOfEveryPackage) {
  struct Case {
    const char* name;
    std::vector<Bytes> answers;
    std::int32_t count;
    std::vector<std::uint32_t> lengths_offered;
  };
  const Bytes two_packages = joined({package({0xFF}), package({0xFF00})});
  const Case cases[] = {
      {"one package in one group fits the first buffer", {package({0xFFFF})}, 16, {48}},
      {"two packages need one larger buffer", {two_packages}, 16, {48, 96}},
      {"a package spanning two groups", {package({~0ull, 0xF})}, 68, {48, 64}},
      {"an answer that grows between calls",
       {two_packages, joined({two_packages, package({1})})},
       17,
       {48, 96, 144}},
      {"an empty answer", {Bytes{}}, 0, {48}},
  };
  for (const Case& c : cases) {
    FakeSystem system{.package_answers = c.answers};
    EXPECT_EQ(count_logical_processors_with(system.query()), c.count) << c.name;
    EXPECT_EQ(system.lengths_offered, c.lengths_offered) << c.name;
    EXPECT_TRUE(system.buffers_aligned) << c.name;
  }
}

TEST(CountLogicalProcessorsWith, FailureGivesZero) {
  FakeSystem invalid_parameter{.package_answers = {package({0xFF})}, .error = 87};
  EXPECT_EQ(count_logical_processors_with(invalid_parameter.query()), 0);
  EXPECT_EQ(invalid_parameter.lengths_offered, (std::vector<std::uint32_t>{48}));

  // Asking again with the same buffer would never end.
  FakeSystem no_size{.package_answers = {joined({package({1}), package({1})})},
                     .size_needed_reported = false};
  EXPECT_EQ(count_logical_processors_with(no_size.query()), 0);
  EXPECT_EQ(no_size.lengths_offered, (std::vector<std::uint32_t>{48}));
}

TEST(CountLogicalProcessorsWith, StopsAtARecordThatDoesNotFit) {
  Bytes zero_size = package({0xF});
  put_little_endian(zero_size, 4, 0, 4);
  Bytes too_long = package({0xF});
  put_little_endian(too_long, 4, 4096, 4);
  Bytes too_many_groups = package({0xF});
  put_little_endian(too_many_groups, 30, 2, 2);
  for (const Bytes& bad : {zero_size, too_long, too_many_groups}) {
    FakeSystem system{.package_answers = {joined({package({0x3}), bad})}};
    EXPECT_EQ(count_logical_processors_with(system.query()), 2);
  }
}

TEST(SplitCoresWith, HighestEfficiencyClassIsPerformance) {
  struct Case {
    const char* name;
    Bytes cores;
    CoreSplit split;
  };
  Bytes three_classes;  // 2 low-power efficiency, 8 efficiency, 6 performance cores
  for (int i = 0; i < 16; ++i) {
    three_classes =
        joined({three_classes, core(1ull << i, static_cast<std::uint8_t>(i < 2    ? 0
                                                                         : i < 10 ? 1
                                                                                  : 2))});
  }
  Bytes uniform;
  for (int i = 0; i < 8; ++i) uniform = joined({uniform, core(0x3ull << (2 * i), 0)});
  const Case cases[] = {
      {"8P+16E", hybrid_cores(), {8, 16}},
      {"three classes", three_classes, {6, 10}},
      {"one class", uniform, {0, 0}},
      {"no cores", Bytes{}, {0, 0}},
  };
  for (const Case& c : cases) {
    FakeSystem system{.core_answer = c.cores};
    EXPECT_EQ(split_cores_with(system.query()), c.split) << c.name;
  }
}

TEST(SplitCoresWith, HybridMachineHas32LogicalProcessors) {
  FakeSystem system{.package_answers = {package({0xFFFFFFFF})}, .core_answer = hybrid_cores()};
  EXPECT_EQ(count_logical_processors_with(system.query()), 32);
  EXPECT_EQ(split_cores_with(system.query()), (CoreSplit{8, 16}));
}

TEST(SplitCoresWith, FailureGivesNoSplit) {
  FakeSystem system{.core_answer = joined({core(1, 1), core(2, 0)}), .error = 5};
  EXPECT_EQ(split_cores_with(system.query()), (CoreSplit{}));
}

}  // namespace talvorin
