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

// printf-style formatting into a text of at most size - 1 characters, as
// snprintf into a buffer of `size` cuts it. The report's short texts have
// always been cut at these sizes, and scripts read the report as it is: a
// value that prints absurdly long (a huge figure printed in full by "%.1f")
// is cut at its place instead of stretching the line without bound.
std::string format_bounded(std::size_t size, const char* format, ...) TALVORIN_PRINTF_FORMAT(2, 3);

}  // namespace talvorin
