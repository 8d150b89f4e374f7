#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvorin {

// What the program knows about the machine. The probe fills the first six
// fields and vm_by_cpuid_alone. apply_given_facts then writes vbs, power_plan
// and memory_mts, which the command line gives, and clears is_vm when vbs is 2
// and vm_by_cpuid_alone is set; nothing else writes the record.
struct SystemInfo {
  std::string cpu = "Unknown CPU";
  std::int32_t logical_cpus = 1;
  std::int32_t p_cores = 0;  // performance cores, filled on hybrid processors only
  std::int32_t e_cores = 0;  // efficiency cores, filled on hybrid processors only
  double mem_gb = 0.0;
  bool is_vm = false;
  std::int32_t vbs = -1;        // virtualization-based security state, -1 when not given
  std::string power_plan;       // power plan name as given, byte for byte
  std::int32_t memory_mts = 0;  // memory speed in MT/s (--ram-mhz), 0 when not given
  // is_vm rests on the hypervisor bit alone: Microsoft's hypervisor did not
  // say which partition this is, so a bare-metal Windows host with VBS cannot
  // be told from a guest, and --vbs=2 decides.
  bool vm_by_cpuid_alone = false;
};

// Never fails: a source that is missing or fails leaves its field at the default.
SystemInfo probe_system();

// Bytes to GiB, unrounded: 2^34 bytes are exactly 16.0.
double gib_from_bytes(std::uint64_t bytes);

// Logical processors of the whole machine; 0 when the OS cannot tell.
std::int32_t count_logical_processors();

}  // namespace talvorin
