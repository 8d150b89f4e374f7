#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace talvorin {

// The memory clock that an SMBIOS structure table states, in MT/s (what
// firmware setup and most tools label "MHz"): over the Memory Device
// structures (type 17) of installed modules, the lowest non-zero speed, since
// the slowest module sets the pace. Each module's configured speed counts,
// its rated speed where the configured one is unknown. 0 when the table
// names no such speed. A malformed structure ends the walk; nothing past the
// span is read.
std::int32_t slowest_memory_speed(std::span<const std::byte> table);

// The structure table inside the answer of GetSystemFirmwareTable('RSMB'),
// which puts an 8-byte header (calling method, version, table length) in
// front of it. Never longer than the answer, whatever its header claims;
// empty when the answer is shorter than the header.
std::span<const std::byte> smbios_table_in_firmware_answer(std::span<const std::byte> answer);

}  // namespace talvorin
