#pragma once

#include <cstddef>
#include <cstdint>

// Writes the low `width` bytes of value at offset, least significant first, as
// firmware tables and Windows' processor records lay out their fields. Bytes
// is a std::string or a std::vector<std::byte>; a field that does not fit is a
// fault of the fixture and throws std::out_of_range.
template <typename Bytes>
void put_little_endian(Bytes& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes.at(offset + i) = static_cast<typename Bytes::value_type>((value >> (8 * i)) & 0xFF);
  }
}
