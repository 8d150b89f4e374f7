#include "probe/cpuid.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

// Four bytes of text from `at` as a little-endian register, zero past its end.
std::uint32_t text_word(const std::string& text, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(at + i < text.size() ? text[at + i] : '\0');
    word |= static_cast<std::uint32_t>(byte) << (8 * i);
  }
  return word;
}

// A processor that answers leaf 1, the highest extended leaf and the three
// brand leaves, serving brand (zero-padded to 48 bytes) four bytes per
// register, little-endian, in EAX, EBX, ECX, EDX order; and, as a hypervisor
// would, leaf 0x40000000 with its vendor in EBX, ECX, EDX and leaf 0x40000003.
struct FakeCpu {
  std::uint32_t leaf1_ecx = 0;
  std::uint32_t highest_extended_leaf = 0x80000008;
  std::string brand{};
  std::string hypervisor_vendor{};
  std::uint32_t highest_hypervisor_leaf = 0x4000000B;
  std::uint32_t hypervisor_features_ebx = 0;
  std::uint32_t hypervisor_recommendations_eax = 0;
  std::vector<std::uint32_t> leaves_executed{};

  CpuidRegisters operator()(std::uint32_t leaf) {
    leaves_executed.push_back(leaf);
    if (leaf == 1) return {0x00A50F00, 0, leaf1_ecx, 0};
    if (leaf == 0x40000000) {
      return {highest_hypervisor_leaf, text_word(hypervisor_vendor, 0),
              text_word(hypervisor_vendor, 4), text_word(hypervisor_vendor, 8)};
    }
    if (leaf == 0x40000003) return {0, hypervisor_features_ebx, 0, 0};
    if (leaf == 0x40000004) return {hypervisor_recommendations_eax, 0, 0, 0};
    if (leaf == 0x80000000) return {highest_extended_leaf, 0, 0, 0};
    if (leaf < 0x80000002 || leaf > 0x80000004) return {};
    const std::size_t at = (leaf - 0x80000002) * 16;
    return {text_word(brand, at), text_word(brand, at + 4), text_word(brand, at + 8),
            text_word(brand, at + 12)};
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

// Every partition CPUID can describe, as Microsoft's hypervisor documentation
// (the TLFS) lays out leaves 0x40000003 (EBX: CreatePartitions bit 0,
// CpuManagement bit 12, Isolation bit 22) and 0x40000004 (EAX bit 12: the
// hypervisor is nested in a Hyper-V partition).
TEST(ApplyCpuid, TellsEachPartitionOfMicrosoftsHypervisor) {
  constexpr std::uint32_t hypervisor = 0x80000000;
  constexpr std::uint32_t create_partitions = 1u << 0;
  constexpr std::uint32_t cpu_management = 1u << 12;
  constexpr std::uint32_t access_vsm = 1u << 16;
  constexpr std::uint32_t isolation = 1u << 22;
  constexpr std::uint32_t root = create_partitions | cpu_management;
  constexpr std::uint32_t nested = 1u << 12;
  struct Case {
    const char* name;
    FakeCpu cpu;
    HypervisorVerdict verdict;
    bool is_vm;
  };
  const Case cases[] = {
      {"no hypervisor bit, whatever the leaves say",
       {.leaf1_ecx = 0, .hypervisor_vendor = "Microsoft Hv", .hypervisor_features_ebx = root},
       HypervisorVerdict::none,
       false},
      {"bare-metal Windows with VBS only, or a Hyper-V host: the root partition",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = root},
       HypervisorVerdict::physical_host,
       false},
      {"root partition with every other privilege too",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = 0xFFFFFFFF & ~isolation},
       HypervisorVerdict::physical_host,
       false},
      {"Hyper-V guest",
       {.leaf1_ecx = hypervisor, .hypervisor_vendor = "Microsoft Hv"},
       HypervisorVerdict::virtual_machine,
       true},
      {"Hyper-V guest with VBS from the host (AccessVSM)",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = access_vsm},
       HypervisorVerdict::virtual_machine,
       true},
      {"Hyper-V guest running its own hypervisor: a nested root partition",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = root,
        .hypervisor_recommendations_eax = nested},
       HypervisorVerdict::virtual_machine,
       true},
      {"L1VH partition: CreatePartitions without CpuManagement",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = create_partitions},
       HypervisorVerdict::virtual_machine,
       true},
      {"CpuManagement without CreatePartitions",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = cpu_management},
       HypervisorVerdict::virtual_machine,
       true},
      {"isolated guest claiming the root's privileges",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .hypervisor_features_ebx = root | isolation},
       HypervisorVerdict::virtual_machine,
       true},
      {"features leaf but no recommendations leaf: root partition",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .highest_hypervisor_leaf = 0x40000003,
        .hypervisor_features_ebx = root,
        .hypervisor_recommendations_eax = nested},
       HypervisorVerdict::physical_host,
       false},
      {"Microsoft's hypervisor without the features leaf",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hv",
        .highest_hypervisor_leaf = 0x40000002,
        .hypervisor_features_ebx = root},
       HypervisorVerdict::unknown_partition,
       true},
      {"KVM with the root's bits",
       {.leaf1_ecx = hypervisor, .hypervisor_vendor = "KVMKVMKVM", .hypervisor_features_ebx = root},
       HypervisorVerdict::virtual_machine,
       true},
      {"a vendor that only starts like Hyper-V",
       {.leaf1_ecx = hypervisor,
        .hypervisor_vendor = "Microsoft Hx",
        .hypervisor_features_ebx = root},
       HypervisorVerdict::virtual_machine,
       true},
  };
  for (const Case& c : cases) {
    FakeCpu cpu = c.cpu;
    EXPECT_EQ(hypervisor_verdict([&cpu](std::uint32_t leaf) { return cpu(leaf); }), c.verdict)
        << c.name;
    FakeCpu probed = c.cpu;
    const SystemInfo info = probed_with(probed);
    EXPECT_EQ(info.is_vm, c.is_vm) << c.name;
    EXPECT_EQ(info.vm_by_cpuid_alone, c.verdict == HypervisorVerdict::unknown_partition) << c.name;
  }
}

}  // namespace talvorin
