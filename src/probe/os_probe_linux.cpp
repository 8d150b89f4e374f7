#include "probe/os_probe.hpp"

#include <limits>
#include <optional>

#include <sys/sysinfo.h>
#include <unistd.h>

#include "common/read_file.hpp"
#include "probe/linux_files.hpp"

namespace talvorin {

namespace os_probe {

std::int32_t logical_processors() {
  // Online processors of the whole machine, not only those of this thread's
  // affinity mask.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0 || online > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(online);
}

std::uint64_t total_memory_bytes() {
  // The kernel's MemTotal: installed memory less what firmware and the kernel
  // image keep, as ullTotalPhys is on Windows.
  struct sysinfo memory {};
  if (sysinfo(&memory) != 0) return 0;
  return static_cast<std::uint64_t>(memory.totalram) * memory.mem_unit;
}

CoreSplit core_split() { return hybrid_cores_from_sysfs("/sys"); }

std::string brand_text() {
  const std::optional<std::string> cpuinfo =
      read_file_bounded("/proc/cpuinfo", kernel_file_limit).content;
  return cpuinfo ? model_name_from_cpuinfo(*cpuinfo) : std::string();
}

}  // namespace os_probe

}  // namespace talvorin
