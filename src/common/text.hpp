#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvorin {

// The part of `text` without leading and trailing space, tab, CR and LF.
std::string_view without_blanks(std::string_view text);

// The same as a string of its own.
std::string trim_blanks(std::string_view text);

// The file's bytes, at most `limit` of them; nothing when it cannot be read
// or is longer. Files under /sys and /proc are small; one that is not is not
// what it claims to be.
std::optional<std::string> read_file_bounded(const std::filesystem::path& path, std::size_t limit);

// Bytes to GiB, unrounded: 2^34 bytes are exactly 16.0.
double gib_from_bytes(std::uint64_t bytes);

}  // namespace talvorin
