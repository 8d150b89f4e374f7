#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvorin {

// The part of `text` without leading and trailing space, tab, CR and LF.
std::string_view without_blanks(std::string_view text);

// The same as a string of its own.
std::string trim_blanks(std::string_view text);

// The whole of `text` as a decimal integer of type T, or nothing when it is
// empty, holds anything else (blanks included) or does not fit T.
template <std::integral T>
std::optional<T> parse_whole_number(std::string_view text) {
  T value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Classic decimal text-to-integer conversion, as the command line takes its
// numbers: leading white space, an optional sign, digits up to the first
// non-digit; no digits give 0, and values beyond the 32-bit range saturate
// instead of overflowing.
std::int32_t parse_leading_int_saturating(std::string_view text);

}  // namespace talvorin
