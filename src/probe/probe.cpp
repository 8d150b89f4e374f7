#include "probe/probe.hpp"

#include "common/text.hpp"
#include "probe/core_split.hpp"
#include "probe/cpuid.hpp"
#include "probe/os_probe.hpp"

namespace talvorin {

double gib_from_bytes(std::uint64_t bytes) { return static_cast<double>(bytes) * 0x1p-30; }

std::int32_t count_logical_processors() { return os_probe::logical_processors(); }

SystemInfo probe_system() {
  SystemInfo info;
  const std::int32_t count = count_logical_processors();
  info.logical_cpus = count > 1 ? count : 1;
  if (!apply_native_cpuid(info)) {
    const std::string brand = trim_blanks(os_probe::brand_text());
    if (!brand.empty()) info.cpu = brand;
  }
  info.mem_gb = gib_from_bytes(os_probe::total_memory_bytes());
  // Only a processor with both kinds of core is hybrid; any other keeps both
  // counts at 0 and the report its plain form.
  const CoreSplit cores = os_probe::core_split();
  if (cores.performance > 0 && cores.efficiency > 0) {
    info.p_cores = cores.performance;
    info.e_cores = cores.efficiency;
  }
  return info;
}

}  // namespace talvorin
