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
constexpr std::uint32_t create_partitions_bit = 1u << 0;  // of EBX

// "Microsoft Hv" as leaf 0x40000000 spells it in EBX, ECX and EDX.
constexpr std::uint32_t hyper_v_ebx = 0x7263694D;
constexpr std::uint32_t hyper_v_ecx = 0x666F736F;
constexpr std::uint32_t hyper_v_edx = 0x76482074;

// With Hyper-V enabled (WSL2, Docker Desktop, Windows Sandbox) the Windows host
// itself runs in the root partition and sees the hypervisor bit. Only the root
// partition holds the CreatePartitions privilege, as Linux's Hyper-V code also
// relies on, so a machine holding it is the physical host.
bool is_hyper_v_root_partition(const CpuidFunction& cpuid) {
  const CpuidRegisters vendor = cpuid(hypervisor_vendor_leaf);
  if (vendor.ebx != hyper_v_ebx || vendor.ecx != hyper_v_ecx || vendor.edx != hyper_v_edx)
    return false;
  if (vendor.eax < hyper_v_features_leaf) return false;
  return (cpuid(hyper_v_features_leaf).ebx & create_partitions_bit) != 0;
}
}  // namespace

void apply_cpuid(SystemInfo& info, const CpuidFunction& cpuid) {
  if ((cpuid(1).ecx & hypervisor_present_bit) != 0 && !is_hyper_v_root_partition(cpuid))
    info.is_vm = true;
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
