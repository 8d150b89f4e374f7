#include "probe/probe.hpp"

std::string trim_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::int32_t count_logical_processors() { return 0; }

SystemInfo probe_system() {
  SystemInfo info;
  const std::int32_t count = count_logical_processors();
  info.logical_cpus = count > 1 ? count : 1;
  return info;
}
