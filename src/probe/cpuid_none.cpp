#include "probe/cpuid.hpp"

bool apply_native_cpuid(SystemInfo&) { return false; }
