#include "common/read_file.hpp"

#include <fstream>
#include <system_error>

namespace talvorin {

// Where the system offers no POSIX files: the standard library's, with the
// type checked before opening (no kernel file system to guard against there).
BoundedRead read_file_bounded(const std::filesystem::path& path, std::size_t limit) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return {std::nullopt, "no " + path.string()};
  }
  if (error) return {std::nullopt, path.string() + ": " + error.message()};
  if (status.type() != std::filesystem::file_type::regular) {
    return {std::nullopt, path.string() + " is not a regular file"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path.string() + " cannot be opened"};

  std::string content;
  char chunk[16 * 1024];
  for (;;) {
    in.read(chunk, sizeof chunk);
    const std::streamsize got = in.gcount();
    if (in.bad()) return {std::nullopt, path.string() + " cannot be read"};
    if (got <= 0) return {std::move(content), {}};
    if (static_cast<std::size_t>(got) > limit - content.size()) {
      return {std::nullopt, path.string() + " is longer than " + std::to_string(limit) + " bytes"};
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace talvorin
