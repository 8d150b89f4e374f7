#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

namespace talvorin {

// Bytes that a system call or a firmware table returned.
using ByteView = std::span<const std::byte>;

// The T stored at `offset` of `bytes`, or nothing where it would reach past
// their end. Every target of this program is little-endian, as are the
// firmware tables and the Windows records read with it.
template <typename T>
std::optional<T> read_little_endian(ByteView bytes, std::size_t offset) {
  if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace talvorin
