#include "probe/cpuid.hpp"

#include <array>

#include "common/text.hpp"

namespace talvorin {

namespace {
constexpr std::uint32_t hypervisor_present_bit = 1u << 31;
constexpr std::uint32_t highest_extended_leaf = 0x80000000;
constexpr std::uint32_t first_brand_leaf = 0x80000002;
constexpr std::uint32_t last_brand_leaf = 0x80000004;
constexpr std::uint32_t hypervisor_vendor_leaf = 0x40000000;
constexpr std::uint32_t hyper_v_features_leaf = 0x40000003;
constexpr std::uint32_t hyper_v_recommendations_leaf = 0x40000004;

// Privileges in EBX of leaf 0x40000003, the upper half of
// HV_PARTITION_PRIVILEGE_MASK:
// https://learn.microsoft.com/en-us/virtualization/hyper-v-on-windows/tlfs/datatypes/hv_partition_privilege_mask
constexpr std::uint32_t create_partitions_bit = 1u << 0;
constexpr std::uint32_t cpu_management_bit = 1u << 12;
// Set in an isolated (confidential) guest; Linux's HV_ISOLATION.
constexpr std::uint32_t isolation_bit = 1u << 22;
// EAX of leaf 0x40000004: the hypervisor itself runs inside a Hyper-V
// partition (Linux's HV_X64_HYPERV_NESTED), see
// https://learn.microsoft.com/en-us/virtualization/hyper-v-on-windows/tlfs/feature-discovery
constexpr std::uint32_t nested_hypervisor_bit = 1u << 12;

// "Microsoft Hv" as leaf 0x40000000 spells it in EBX, ECX and EDX.
constexpr std::uint32_t hyper_v_ebx = 0x7263694D;
constexpr std::uint32_t hyper_v_ecx = 0x666F736F;
constexpr std::uint32_t hyper_v_edx = 0x76482074;

// What the processor says about the partition this program runs in, after
// Linux's hv_identify_partition_type (drivers/hv/hv_common.c). Windows with
// Hyper-V or with virtualization-based security runs on Microsoft's
// hypervisor even on bare metal, in the root partition: the only partition
// that holds both CreatePartitions and CpuManagement. An L1VH partition (a
// guest allowed to make partitions of its own) holds CreatePartitions only;
// a guest, VBS in it or not, holds neither; an isolated guest may claim
// anything and is a guest all the same. A root partition whose hypervisor
// is nested in a Hyper-V partition (a Hyper-V guest running Hyper-V or VBS
// itself) is a virtual machine too.
HypervisorVerdict microsoft_partition_verdict(const CpuidFunction& cpuid,
                                              std::uint32_t highest_leaf) {
  if (highest_leaf < hyper_v_features_leaf) return HypervisorVerdict::unknown_partition;
  const std::uint32_t privileges = cpuid(hyper_v_features_leaf).ebx;
  if ((privileges & isolation_bit) != 0) return HypervisorVerdict::virtual_machine;
  if (highest_leaf >= hyper_v_recommendations_leaf &&
      (cpuid(hyper_v_recommendations_leaf).eax & nested_hypervisor_bit) != 0)
    return HypervisorVerdict::virtual_machine;
  const std::uint32_t root = create_partitions_bit | cpu_management_bit;
  return (privileges & root) == root ? HypervisorVerdict::physical_host
                                     : HypervisorVerdict::virtual_machine;
}
}  // namespace

HypervisorVerdict hypervisor_verdict(const CpuidFunction& cpuid) {
  if ((cpuid(1).ecx & hypervisor_present_bit) == 0) return HypervisorVerdict::none;
  const CpuidRegisters vendor = cpuid(hypervisor_vendor_leaf);
  if (vendor.ebx != hyper_v_ebx || vendor.ecx != hyper_v_ecx || vendor.edx != hyper_v_edx)
    return HypervisorVerdict::virtual_machine;
  return microsoft_partition_verdict(cpuid, vendor.eax);
}

void apply_cpuid(SystemInfo& info, const CpuidFunction& cpuid) {
  const HypervisorVerdict verdict = hypervisor_verdict(cpuid);
  info.is_vm = verdict == HypervisorVerdict::virtual_machine ||
               verdict == HypervisorVerdict::unknown_partition;
  info.vm_by_cpuid_alone = verdict == HypervisorVerdict::unknown_partition;
  if (cpuid(highest_extended_leaf).eax < last_brand_leaf) return;

  // Each leaf holds 16 bytes of text as little-endian groups in EAX, EBX, ECX,
  // EDX order; the 49th byte ends a brand that fills all 48.
  std::array<char, 49> brand{};
  std::size_t at = 0;
  for (std::uint32_t leaf = first_brand_leaf; leaf <= last_brand_leaf; ++leaf) {
    const CpuidRegisters r = cpuid(leaf);
    for (const std::uint32_t word : {r.eax, r.ebx, r.ecx, r.edx}) {
      for (int shift = 0; shift < 32; shift += 8) {
        brand[at++] = static_cast<char>((word >> shift) & 0xFF);
      }
    }
  }
  info.cpu = trim_blanks(std::string_view(brand.data()));
}

}  // namespace talvorin
