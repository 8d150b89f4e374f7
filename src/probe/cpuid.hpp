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

// What CPUID tells of the machine: no hypervisor; a virtual machine; the
// physical host, running in the root partition of Microsoft's hypervisor
// (Hyper-V, or Windows' virtualization-based security); or Microsoft's
// hypervisor without the leaf that names the partition's privileges.
enum class HypervisorVerdict { none, virtual_machine, physical_host, unknown_partition };

HypervisorVerdict hypervisor_verdict(const CpuidFunction& cpuid);

// Sets is_vm from hypervisor_verdict (true for a virtual machine and for an
// unknown partition, which vm_by_cpuid_alone then marks), and cpu from the
// brand string; cpu keeps its default when the brand leaves are missing.
void apply_cpuid(SystemInfo& info, const CpuidFunction& cpuid);

// apply_cpuid with the processor's own CPUID; false, changing nothing, where
// the architecture has none.
bool apply_native_cpuid(SystemInfo& info);

}  // namespace talvorin
