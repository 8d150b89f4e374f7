#include <cstddef>

#include "driver/power_throttling.hpp"

#include "common/windows_api.hpp"

namespace talvorin {

// The request is built from its own declaration; hold it to the system's.
static_assert(sizeof(PROCESS_POWER_THROTTLING_STATE) == sizeof(PowerThrottlingState));
static_assert(offsetof(PROCESS_POWER_THROTTLING_STATE, ControlMask) ==
              offsetof(PowerThrottlingState, control_mask));
static_assert(offsetof(PROCESS_POWER_THROTTLING_STATE, StateMask) ==
              offsetof(PowerThrottlingState, state_mask));
static_assert(ProcessPowerThrottling == process_power_throttling);
static_assert(PROCESS_POWER_THROTTLING_CURRENT_VERSION == power_throttling_current_version);
static_assert(PROCESS_POWER_THROTTLING_EXECUTION_SPEED == power_throttling_execution_speed);

namespace {
bool set_current_process_information(std::uint32_t information_class, void* information,
                                     std::uint32_t size) {
  return SetProcessInformation(GetCurrentProcess(),
                               static_cast<PROCESS_INFORMATION_CLASS>(information_class),
                               information, size) != 0;
}
}  // namespace

void opt_out_of_power_throttling() {
  opt_out_of_power_throttling_with(set_current_process_information);
}

}  // namespace talvorin
