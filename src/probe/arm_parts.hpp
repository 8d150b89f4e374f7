#pragma once

#include <string>
#include <string_view>

namespace talvorin {

// The processor's name from the "CPU implementer" and "CPU part" lines of
// /proc/cpuinfo, the only naming an ARM kernel gives: "ARM Neoverse-N1", or
// "ARM Cortex-A725 + Cortex-X925" for a chip with several core designs, in
// the order the kernel lists them. A part missing from our table keeps its
// numbers ("Apple part 0x000"), an unknown implementer too ("implementer
// 0x99 part 0x001"). Empty when the text has no such lines.
std::string arm_processor_name(std::string_view cpuinfo);

}  // namespace talvorin
