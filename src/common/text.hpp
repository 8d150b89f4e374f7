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

// Text from outside the program (processor, host, file, solver and plan
// names) is shown by one rule: what is not a printable character never
// reaches a terminal or a result file. A control character (C0, DEL or C1,
// which terminals act on) or a bidirectional control (which makes a terminal
// show the text around it in another order) is unprintable; a byte sequence
// that is not well-formed UTF-8 is ill-formed.
enum class TextUnitKind { printable, unprintable, ill_formed };

struct TextUnit {
  std::size_t length;
  TextUnitKind kind;
};

// The character at the start of a non-empty `text`. An ill-formed one is its
// longest start that could still have become a character (at least one
// byte), as Unicode recommends for replacing each by one U+FFFD.
TextUnit next_text_unit(std::string_view text);

// `text` as it is shown: unprintable characters dropped, each ill-formed
// sequence replaced by U+FFFD. A name prints the same way in every report.
std::string printable_text(std::string_view text);

// printable_text(text) with the quote and the backslash escaped, ready to
// stand between the quotes of a JSON string.
std::string escape_json_text(std::string_view text);

// `text` byte for byte as it was given, in a form safe to show between
// quotes: printable characters as they are, valid UTF-8 beyond ASCII among
// them; each byte of a character that printable_text drops or replaces
// written as \xNN; the quote and the backslash escaped with a backslash.
std::string escape_given_text(std::string_view text);

// A value as a user would type it in a shell: escape_given_text(text), in
// quotes when it is empty or holds a blank or anything escaped.
std::string shell_quoted_text(std::string_view text);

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
