#include "launch/smbios.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/byte_view.hpp"

namespace talvorin {

namespace {

constexpr std::uint8_t memory_device_type = 17;
constexpr std::uint8_t end_of_table_type = 127;
constexpr std::size_t structure_header_size = 4;  // type, length, handle

// Offsets within a Memory Device structure; each field exists only in
// structures long enough to hold it, which older firmware's are not.
constexpr std::size_t size_offset = 0x0C;
constexpr std::size_t speed_offset = 0x15;
constexpr std::size_t configured_speed_offset = 0x20;
constexpr std::size_t extended_speed_offset = 0x54;
constexpr std::size_t extended_configured_speed_offset = 0x58;

// A 16-bit speed of 0xFFFF means "see the 32-bit field", whose top bit is reserved.
constexpr std::uint16_t speed_in_extended_field = 0xFFFF;
constexpr std::uint32_t extended_speed_mask = 0x7FFF'FFFF;

// Splits the next structure's formatted area off rest and skips its string
// set, which ends in two zero bytes. A structure shorter than its own header,
// longer than what is left, or whose strings never end, ends the walk (empty
// result) instead of reading past the table.
ByteView take_structure(ByteView& rest) {
  if (rest.size() < structure_header_size) return {};
  const std::size_t length = std::to_integer<std::size_t>(rest[1]);
  if (length < structure_header_size || length > rest.size()) return {};
  for (std::size_t i = length; i + 1 < rest.size(); ++i) {
    if (rest[i] == std::byte{0} && rest[i + 1] == std::byte{0}) {
      const ByteView formatted = rest.first(length);
      rest = rest.subspan(i + 2);
      return formatted;
    }
  }
  return {};
}

std::uint32_t speed_from(ByteView device, std::size_t offset, std::size_t extended_offset) {
  const std::uint16_t speed = read_little_endian<std::uint16_t>(device, offset).value_or(0);
  if (speed != speed_in_extended_field) return speed;
  return read_little_endian<std::uint32_t>(device, extended_offset).value_or(0) &
         extended_speed_mask;
}

std::uint32_t device_speed(ByteView device) {
  const std::uint32_t configured =
      speed_from(device, configured_speed_offset, extended_configured_speed_offset);
  return configured != 0 ? configured : speed_from(device, speed_offset, extended_speed_offset);
}

}  // namespace

std::int32_t slowest_memory_speed(ByteView table) {
  std::uint32_t slowest = 0;
  for (ByteView structure = take_structure(table); !structure.empty();
       structure = take_structure(table)) {
    const auto type = std::to_integer<std::uint8_t>(structure[0]);
    if (type == end_of_table_type) break;
    if (type != memory_device_type) continue;
    // Size 0 is an empty slot; a structure too short to state a size states no speed either.
    if (read_little_endian<std::uint16_t>(structure, size_offset).value_or(0) == 0) continue;
    const std::uint32_t speed = device_speed(structure);
    if (speed != 0 && (slowest == 0 || speed < slowest)) slowest = speed;
  }
  return static_cast<std::int32_t>(slowest);  // at most 0x7FFFFFFF by the mask
}

ByteView smbios_table_in_firmware_answer(ByteView answer) {
  constexpr std::size_t header_size = 8;
  constexpr std::size_t length_offset = 4;
  if (answer.size() < header_size) return {};
  std::uint32_t declared = 0;
  std::memcpy(&declared, answer.data() + length_offset, sizeof declared);
  const ByteView table = answer.subspan(header_size);
  return table.first(std::min<std::size_t>(declared, table.size()));
}

}  // namespace talvorin
