#pragma once

#include <cstdint>
#include <functional>

#include "probe/probe.hpp"

namespace talvorin {

struct CpuidRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// One CPUID execution, sub-leaf 0.
using CpuidFunction = std::function<CpuidRegisters(std::uint32_t leaf)>;

// Sets is_vm from the hypervisor bit, except in Hyper-V's root partition (the
// physical host), and cpu from the brand string; cpu keeps its default when
// the brand leaves are missing.
void apply_cpuid(SystemInfo& info, const CpuidFunction& cpuid);

// apply_cpuid with the processor's own CPUID; false, changing nothing, where
// the architecture has none.
bool apply_native_cpuid(SystemInfo& info);

}  // namespace talvorin
