#include "probe/cpuid.hpp"

namespace talvorin {

bool apply_native_cpuid(SystemInfo&) { return false; }

}  // namespace talvorin
