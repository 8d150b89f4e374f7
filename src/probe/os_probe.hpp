#pragma once

#include <cstdint>
#include <string>

#include "probe/core_split.hpp"

namespace talvorin {

// What the operating system tells about the machine; each answer is 0 or
// empty when the system cannot tell. One implementation per system, chosen by
// the build.
namespace os_probe {
std::int32_t logical_processors();
std::uint64_t total_memory_bytes();
CoreSplit core_split();
std::string brand_text();  // only read where the processor has no CPUID
}  // namespace os_probe

}  // namespace talvorin
