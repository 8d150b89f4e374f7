#include "probe/cpuid.hpp"

#include <array>

namespace talvorin {

namespace {
constexpr std::uint32_t hypervisor_present_bit = 1u << 31;
constexpr std::uint32_t highest_extended_leaf = 0x80000000;
constexpr std::uint32_t first_brand_leaf = 0x80000002;
constexpr std::uint32_t last_brand_leaf = 0x80000004;
}  // namespace

void apply_cpuid(SystemInfo& info, const CpuidFunction& cpuid) {
  if ((cpuid(1).ecx & hypervisor_present_bit) != 0) info.is_vm = true;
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
