#pragma once

// The one option a bench program takes: `PROGRAM NAME N`.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace talvorin {

// N of a command line that is exactly `PROGRAM NAME N`, N a whole number of at
// least 1 with nothing after it; `absent` without arguments; nothing for any
// other command line.
inline std::optional<std::uint64_t> number_option(int argc, char** argv, const char* name,
                                                  std::uint64_t absent) {
  if (argc == 1) return absent;
  if (argc != 3 || std::strcmp(argv[1], name) != 0) return std::nullopt;
  const char* text = argv[2];
  const char* end = text + std::strlen(text);
  std::uint64_t value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc{} || stop != end || value < 1) return std::nullopt;
  return value;
}

}  // namespace talvorin
