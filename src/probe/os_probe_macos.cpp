#include "probe/os_probe.hpp"

#include <cstring>

#include <sys/sysctl.h>
#include <sys/types.h>

namespace talvorin {

namespace os_probe {

namespace {
// 0 when the name is unknown to this machine, as the perflevel names are on
// processors with one kind of core.
template <typename Number>
Number sysctl_number(const char* name) {
  Number value = 0;
  std::size_t size = sizeof value;
  if (sysctlbyname(name, &value, &size, nullptr, 0) != 0 || size != sizeof value) return 0;
  return value;
}
}  // namespace

std::int32_t logical_processors() { return sysctl_number<std::int32_t>("hw.logicalcpu"); }

std::uint64_t total_memory_bytes() { return sysctl_number<std::uint64_t>("hw.memsize"); }

CoreSplit core_split() {
  return {sysctl_number<std::int32_t>("hw.perflevel0.physicalcpu"),
          sysctl_number<std::int32_t>("hw.perflevel1.physicalcpu")};
}

std::string brand_text() {
  std::size_t size = 0;
  if (sysctlbyname("machdep.cpu.brand_string", nullptr, &size, nullptr, 0) != 0) return {};
  std::string brand(size, '\0');
  if (sysctlbyname("machdep.cpu.brand_string", brand.data(), &size, nullptr, 0) != 0) return {};
  brand.resize(std::strlen(brand.c_str()));
  return brand;
}

}  // namespace os_probe

}  // namespace talvorin
