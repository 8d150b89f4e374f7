#include "probe/cpuid.hpp"

#include "common/platform.hpp"

#if TALVORIN_COMPILER(MSVC)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace talvorin {

namespace {
CpuidRegisters execute_cpuid(std::uint32_t leaf) {
#if TALVORIN_COMPILER(MSVC)
  int r[4];
  __cpuidex(r, static_cast<int>(leaf), 0);
  return {static_cast<std::uint32_t>(r[0]), static_cast<std::uint32_t>(r[1]),
          static_cast<std::uint32_t>(r[2]), static_cast<std::uint32_t>(r[3])};
#else
  // The raw instruction: __get_cpuid_count would refuse leaves above the
  // highest one, which the caller checks itself.
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
  return {eax, ebx, ecx, edx};
#endif
}
}  // namespace

bool apply_native_cpuid(SystemInfo& info) {
  apply_cpuid(info, execute_cpuid);
  return true;
}

}  // namespace talvorin
