#include "probe/cpuid.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

// A processor that answers leaf 1, the highest extended leaf and the three
// brand leaves, serving brand (zero-padded to 48 bytes) four bytes per
// register, little-endian, in EAX, EBX, ECX, EDX order.
struct FakeCpu {
  std::uint32_t leaf1_ecx = 0;
  std::uint32_t highest_extended_leaf = 0x80000008;
  std::string brand{};
  std::vector<std::uint32_t> leaves_executed{};

  CpuidRegisters operator()(std::uint32_t leaf) {
    leaves_executed.push_back(leaf);
    if (leaf == 1) return {0x00A50F00, 0, leaf1_ecx, 0};
    if (leaf == 0x80000000) return {highest_extended_leaf, 0, 0, 0};
    if (leaf < 0x80000002 || leaf > 0x80000004) return {};
    std::uint32_t word[4] = {};
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = (leaf - 0x80000002) * 16 + i;
      const auto byte = static_cast<std::uint8_t>(at < brand.size() ? brand[at] : '\0');
      word[i / 4] |= static_cast<std::uint32_t>(byte) << (8 * (i % 4));
    }
    return {word[0], word[1], word[2], word[3]};
  }
};

SystemInfo probed_with(FakeCpu& cpu) {
  SystemInfo info;
  apply_cpuid(info, [&cpu](std::uint32_t leaf) { return cpu(leaf); });
  return info;
}

}  // namespace

TEST(ApplyCpuid, AssemblesTheBrandString) {
  struct Case {
    const char* name;
    std::uint32_t highest_extended_leaf;
    std::string brand;
    std::string cpu;
  };
  const Case cases[] = {
      {"brand leaves missing", 0x80000003, "AMD EPYC", "Unknown CPU"},
      {"exactly the last brand leaf", 0x80000004, "AMD EPYC", "AMD EPYC"},
      {"leading and inner blanks", 0x80000008, "      Intel(R) Core(TM)  i9  CPU \t\r\n",
       "Intel(R) Core(TM)  i9  CPU"},
      {"48 blanks", 0x80000008, std::string(48, ' '), ""},
      {"48 non-zero bytes", 0x80000008, std::string(48, 'x'), std::string(48, 'x')},
      {"zero first byte", 0x80000008, std::string("\0AMD", 4), ""},
      {"text after the first zero", 0x80000008, std::string("AMD\0EPYC", 8), "AMD"},
  };
  for (const Case& c : cases) {
    FakeCpu cpu{.highest_extended_leaf = c.highest_extended_leaf, .brand = c.brand};
    EXPECT_EQ(probed_with(cpu).cpu, c.cpu) << c.name;
  }
}

TEST(ApplyCpuid, ReadsRegistersInOrderAsLittleEndianText) {
  const CpuidFunction cpuid = [](std::uint32_t leaf) -> CpuidRegisters {
    if (leaf == 0x80000000) return {0x80000004, 0, 0, 0};
    if (leaf == 0x80000002) return {0x65746E49, 0x2952286C, 0x726F4320, 0x4D542865};
    if (leaf == 0x80000003) return {0x37692029, 0, 0, 0};
    return {};
  };
  SystemInfo info;
  apply_cpuid(info, cpuid);
  EXPECT_EQ(info.cpu, "Intel(R) Core(TM) i7");
}

TEST(ApplyCpuid, ExecutesBrandLeavesOnlyWhenTheyExist) {
  FakeCpu old_cpu{.highest_extended_leaf = 0x80000003};
  probed_with(old_cpu);
  EXPECT_EQ(old_cpu.leaves_executed, (std::vector<std::uint32_t>{1, 0x80000000}));

  FakeCpu cpu{.brand = "x"};
  probed_with(cpu);
  EXPECT_EQ(cpu.leaves_executed,
            (std::vector<std::uint32_t>{1, 0x80000000, 0x80000002, 0x80000003, 0x80000004}));
}

TEST(ApplyCpuid, HypervisorIsBit31OfLeaf1Ecx) {
  FakeCpu guest{.leaf1_ecx = 0x80000000};
  EXPECT_TRUE(probed_with(guest).is_vm);
  FakeCpu host{.leaf1_ecx = 0x7FFFFFFF};
  EXPECT_FALSE(probed_with(host).is_vm);
}

}  // namespace talvorin
