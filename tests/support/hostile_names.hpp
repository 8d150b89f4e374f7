#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvorin::test {

// Names from outside (firmware, files, a profile) that try to reach the
// terminal, each with how every report shows it and how the launcher's line,
// which shows a value byte for byte, writes it. Every program's output is
// checked against the same table, which the Python tests read too:
// tests/support/hostile_names.tsv, built in as text so that a test run under
// an emulator needs no path to it.
struct HostileName {
  std::string what;
  std::string name;
  std::string shown;
  std::string shell_quoted;
};

// A field of the table with its escapes undone: \xHH is the byte HH, \\ a
// backslash.
inline std::string hostile_name_field(std::string_view field) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::logic_error("hostile_names.tsv: a \\x escape needs two hexadecimal digits");
  };
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes += field[i];
    } else if (i + 1 < field.size() && field[i + 1] == '\\') {
      bytes += '\\';
      i += 1;
    } else if (i + 3 < field.size() && field[i + 1] == 'x') {
      bytes += static_cast<char>(hex(field[i + 2]) * 16 + hex(field[i + 3]));
      i += 3;
    } else {
      throw std::logic_error("hostile_names.tsv: a backslash starts \\xHH or \\\\ only");
    }
  }
  return bytes;
}

inline const std::vector<HostileName>& hostile_names() {
  static const std::vector<HostileName> names = [] {
    constexpr std::string_view table =
#include "support/hostile_names_tsv.inc"
        ;
    std::vector<HostileName> rows;
    for (std::size_t start = 0; start < table.size();) {
      std::size_t end = table.find('\n', start);
      if (end == std::string_view::npos) end = table.size();
      const std::string_view line = table.substr(start, end - start);
      start = end + 1;
      if (line.empty() || line.starts_with('#')) continue;
      std::vector<std::string> fields;
      for (std::size_t from = 0;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(hostile_name_field(line.substr(from, tab - from)));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
      }
      if (fields.size() != 4) throw std::logic_error("hostile_names.tsv: a row has four fields");
      rows.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return rows;
  }();
  return names;
}

}  // namespace talvorin::test
