#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace talvorin {

// A file's bytes, or why they could not be read.
struct BoundedRead {
  std::optional<std::string> content;
  std::string why_not;  // set when content is empty
};

// The whole file, when it is a regular file of at most `limit` bytes. It is
// read in chunks to its end, because /sys and /proc files state no true size,
// so a one-line file costs one line however high the limit. Anything else (a
// FIFO, a device, a directory) is refused without waiting on it: one put where
// a kernel file belongs must not stop the program. A longer file is refused
// too: a kernel file that big is not what it claims to be.
BoundedRead read_file_bounded(const std::filesystem::path& path, std::size_t limit);

}  // namespace talvorin
