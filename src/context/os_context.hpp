#pragma once

#include <cstdint>
#include <optional>

#include "context/context.hpp"

namespace talvorin {

// One implementation per system, chosen by the build (os_context_<platform>.cpp);
// each answer is empty or 0 where the system has no such thing or cannot tell.
namespace os_context {
UsableProcessors usable_processors(std::int32_t logical_cpus);
std::optional<CpuQuota> cpu_quota();
std::optional<MemoryHeadroom> memory_headroom();
}  // namespace os_context

}  // namespace talvorin
