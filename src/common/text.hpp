#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvorin {

// The part of `text` without leading and trailing space, tab, CR and LF.
std::string_view without_blanks(std::string_view text);

// The same as a string of its own.
std::string trim_blanks(std::string_view text);

// Bytes to GiB, unrounded: 2^34 bytes are exactly 16.0.
double gib_from_bytes(std::uint64_t bytes);

}  // namespace talvorin
