#include "driver/power_throttling.hpp"

namespace talvorin {

void opt_out_of_power_throttling_with(SetProcessInformationCall set_process_information) {
  PowerThrottlingState state{power_throttling_current_version, power_throttling_execution_speed, 0};
  static_cast<void>(set_process_information(process_power_throttling, &state, sizeof state));
}

}  // namespace talvorin
