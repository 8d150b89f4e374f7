#pragma once

#include <string>
#include <vector>

namespace talvorin::test {

// Names from outside (firmware, files, a profile) that try to reach the
// terminal, each with how every report shows it and how the launcher's line,
// which shows a value byte for byte, writes it. Every program's output is
// checked against the same table, so a name prints the same way in all.
struct HostileName {
  const char* what;
  std::string name;
  std::string shown;
  std::string shell_quoted;
};

inline const std::vector<HostileName>& hostile_names() {
  static const std::vector<HostileName> names = {
      {"plain UTF-8", "caf\xC3\xA9 \xE5\xB9\xB3", "caf\xC3\xA9 \xE5\xB9\xB3",
       "\"caf\xC3\xA9 \xE5\xB9\xB3\""},
      {"quote and backslash", "q\"b\\", "q\"b\\", "\"q\\\"b\\\\\""},
      {"escape sequence", "a\x1B[2Jz", "a[2Jz", "\"a\\x1B[2Jz\""},
      {"line feed, tab, CR", "a\nb\tc\rd", "abcd", "\"a\\x0Ab\\x09c\\x0Dd\""},
      {"DEL", "a\x7Fz", "az", "\"a\\x7Fz\""},
      {"C1 CSI", "a\xC2\x9B[2Jz", "a[2Jz", "\"a\\xC2\\x9B[2Jz\""},
      {"C1 NEL", "a\xC2\x85z", "az", "\"a\\xC2\\x85z\""},
      {"right-to-left override", "a\xE2\x80\xAEz", "az", "\"a\\xE2\\x80\\xAEz\""},
      {"isolate", "a\xE2\x81\xA6z", "az", "\"a\\xE2\\x81\\xA6z\""},
      {"stray byte", "a\xFFz", "a\xEF\xBF\xBDz", "\"a\\xFFz\""},
      {"cut sequence", "a\xE5\xB9", "a\xEF\xBF\xBD", "\"a\\xE5\\xB9\""},
      {"overlong slash", "a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD", "\"a\\xC0\\xAF\""},
      {"surrogate", "a\xED\xA0\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\"a\\xED\\xA0\\x80\""},
      {"only controls", "\x01\x1B\x7F", "", "\"\\x01\\x1B\\x7F\""},
  };
  return names;
}

}  // namespace talvorin::test
