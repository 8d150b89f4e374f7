#pragma once

#include <cstdint>

namespace talvorin {

// Windows 11 runs the threads of a minimised or hidden window at low quality
// of service (EcoQoS); on a hybrid processor that means efficiency cores at
// reduced clocks, so the same machine would score lower with its console
// window out of sight. The program asks to be exempt before it measures.

// PROCESS_POWER_THROTTLING_STATE, declared here so that the request is built
// and tested on every platform.
struct PowerThrottlingState {
  std::uint32_t version;
  std::uint32_t control_mask;  // the policies the process sets itself
  std::uint32_t state_mask;    // of those, the ones switched on
};

inline constexpr std::uint32_t process_power_throttling = 4;  // ProcessPowerThrottling
inline constexpr std::uint32_t power_throttling_current_version = 1;
inline constexpr std::uint32_t power_throttling_execution_speed = 0x1;

// SetProcessInformation on the current process; true when it succeeded.
using SetProcessInformationCall = bool (*)(std::uint32_t information_class, void* information,
                                           std::uint32_t size);

// Takes execution-speed throttling under the process's own control and turns
// it off. Windows before 10 (1709) does not know the request; its refusal is
// ignored, as is any other, since the benchmark runs either way.
void opt_out_of_power_throttling_with(SetProcessInformationCall set_process_information);

// The same with the system's call on Windows; nothing elsewhere.
void opt_out_of_power_throttling();

}  // namespace talvorin
