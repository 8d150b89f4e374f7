#include "common/text.hpp"

#include <cstdio>
#include <limits>

namespace talvorin {

std::string_view without_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string trim_blanks(std::string_view text) { return std::string(without_blanks(text)); }

std::int32_t parse_leading_int_saturating(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  // from_chars takes a minus sign but not a plus, and no second sign.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return 0;
  }
  std::int32_t value = 0;  // kept when no digit follows
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    return text.starts_with('-') ? std::numeric_limits<std::int32_t>::min()
                                 : std::numeric_limits<std::int32_t>::max();
  }
  return value;
}

namespace {

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The marks, embeddings, overrides and isolates that reorder the text around
// them; U+202E would make a name read backwards.
bool is_bidirectional_control(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

TextUnit next_text_unit(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {1, is_control(lead) ? TextUnitKind::unprintable : TextUnitKind::printable};
  }
  std::size_t length = 0;
  char32_t code = 0;
  // The second byte's range excludes overlong forms, surrogates and code
  // points beyond U+10FFFF; later bytes are plain continuation bytes.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, TextUnitKind::ill_formed};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {i, TextUnitKind::ill_formed};
    code = (code << 6) | (byte(i) & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  const bool unprintable = is_control(code) || is_bidirectional_control(code);
  return {length, unprintable ? TextUnitKind::unprintable : TextUnitKind::printable};
}

std::string printable_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const TextUnit unit = next_text_unit(text.substr(i));
    if (unit.kind == TextUnitKind::printable) shown += text.substr(i, unit.length);
    if (unit.kind == TextUnitKind::ill_formed) shown += "\xEF\xBF\xBD";
    i += unit.length;
  }
  return shown;
}

std::string escape_json_text(std::string_view text) {
  const std::string shown = printable_text(text);
  std::string escaped;
  escaped.reserve(shown.size());
  for (const char c : shown) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string escape_given_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const TextUnit unit = next_text_unit(text.substr(i));
    if (unit.kind == TextUnitKind::printable) {
      for (const char c : text.substr(i, unit.length)) {
        if (c == '"' || c == '\\') shown += '\\';
        shown += c;
      }
    } else {
      for (const char c : text.substr(i, unit.length)) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        shown += escape;
      }
    }
    i += unit.length;
  }
  return shown;
}

std::string shell_quoted_text(std::string_view text) {
  const std::string shown = escape_given_text(text);
  const bool plain = !text.empty() && shown == text && text.find(' ') == std::string_view::npos;
  return plain ? shown : "\"" + shown + "\"";
}

}  // namespace talvorin
