#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "support/little_endian.hpp"

// Hand-built SMBIOS structure tables, byte by byte as firmware lays them out.
namespace smbios_fixture {

// Formatted-area lengths of a Memory Device structure in successive versions
// of the standard; each adds fields at the end.
inline constexpr std::uint8_t length_2_3 = 0x1B;  // rated speed, no configured speed
inline constexpr std::uint8_t length_2_7 = 0x22;  // configured speed
inline constexpr std::uint8_t length_3_3 = 0x5C;  // extended speeds

struct MemoryDevice {
  std::uint16_t size_mb = 8192;  // 0 is an empty slot
  std::uint16_t speed = 0;       // rated
  std::uint16_t configured_speed = 0;
  std::uint32_t extended_speed = 0;
  std::uint32_t extended_configured_speed = 0;
  std::uint8_t length = length_3_3;
};

// A structure of the given type and formatted length, its strings ("DIMM A"
// and so on, each ending in a zero) and the zero that ends the string set.
inline std::string structure(std::uint8_t type, std::uint8_t length,
                             std::initializer_list<std::string_view> strings) {
  std::string bytes(length, '\0');
  bytes[0] = static_cast<char>(type);
  bytes[1] = static_cast<char>(length);
  for (std::string_view s : strings) {
    bytes += s;
    bytes += '\0';
  }
  if (strings.size() == 0) bytes += '\0';  // an empty string set is two zeros
  bytes += '\0';
  return bytes;
}

inline std::string memory_device(const MemoryDevice& device) {
  std::string fields(length_3_3, '\0');
  put_little_endian(fields, 0x0C, device.size_mb, 2);
  put_little_endian(fields, 0x15, device.speed, 2);
  put_little_endian(fields, 0x20, device.configured_speed, 2);
  put_little_endian(fields, 0x54, device.extended_speed, 4);
  put_little_endian(fields, 0x58, device.extended_configured_speed, 4);
  // A shorter structure, as older firmware writes, ends before the later fields.
  std::string bytes = structure(17, device.length, {"DIMM A", "Vendor"});
  const std::size_t after_header = std::min<std::size_t>(device.length, length_3_3) - 4;
  bytes.replace(4, after_header, fields, 4, after_header);
  return bytes;
}

inline std::string bios_information() { return structure(0, 0x18, {"Firmware vendor", "1.0"}); }
inline std::string end_of_table() { return structure(127, 4, {}); }

inline std::span<const std::byte> as_bytes(const std::string& bytes) {
  return std::as_bytes(std::span(bytes.data(), bytes.size()));
}

}  // namespace smbios_fixture
