#pragma once

#include <cstddef>
#include <string>

#include "common/platform.hpp"

namespace talvorin {

#if TALVORIN_COMPILER(GNU_LIKE)
#define TALVORIN_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define TALVORIN_PRINTF_FORMAT(format_index, first_arg)
#endif

// printf-style formatting appended to `out`, of any length.
void append_format(std::string& out, const char* format, ...) TALVORIN_PRINTF_FORMAT(2, 3);

// printf-style formatting into a text of at most size - 1 characters: the
// report's short texts are cut at their buffer size, like snprintf does.
std::string format_bounded(std::size_t size, const char* format, ...) TALVORIN_PRINTF_FORMAT(2, 3);

}  // namespace talvorin
