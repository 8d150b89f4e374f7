#include "launch/os_launch.hpp"
#include "launch/sysfs_facts.hpp"

namespace talvorin {

namespace os_launch {

LaunchFacts learn_facts() { return facts_from_sysfs("/sys"); }

// A terminal outlives the program; there is no window to keep open.
void hold_console_if_alone(std::FILE*) {}

}  // namespace os_launch

}  // namespace talvorin
