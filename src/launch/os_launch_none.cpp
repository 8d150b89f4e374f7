#include "launch/os_launch.hpp"

namespace talvorin {

namespace os_launch {

// macOS, and any other system: nothing is gathered, so the benchmark runs as
// talvorin alone would.
LaunchFacts learn_facts() {
  LaunchFacts facts;
  facts.vbs.why_not = facts.power_plan.why_not = facts.memory_mts.why_not =
      "not gathered on this system";
  return facts;
}

void hold_console_if_alone(std::FILE*) {}

}  // namespace os_launch

}  // namespace talvorin
