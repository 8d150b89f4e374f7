#include "common/text.hpp"

#include <fstream>

namespace talvorin {

std::string_view without_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string trim_blanks(std::string_view text) { return std::string(without_blanks(text)); }

std::optional<std::string> read_file_bounded(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const std::streamsize got = in.gcount();
  if (in.bad() || got < 0 || static_cast<std::size_t>(got) > limit) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

double gib_from_bytes(std::uint64_t bytes) { return static_cast<double>(bytes) * 0x1p-30; }

}  // namespace talvorin
