#include "probe/os_probe.hpp"

namespace talvorin {

// A system without its own probe: every field keeps its default.
namespace os_probe {
std::int32_t logical_processors() { return 0; }
std::uint64_t total_memory_bytes() { return 0; }
CoreSplit core_split() { return {}; }
std::string brand_text() { return {}; }
}  // namespace os_probe

}  // namespace talvorin
