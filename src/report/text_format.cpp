#include "report/text_format.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace talvorin {

void append_format(std::string& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list measuring;
  va_copy(measuring, args);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length > 0) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, args);
    out.resize(start + static_cast<std::size_t>(length));
  }
  va_end(args);
}

std::string format_bounded(std::size_t size, const char* format, ...) {
  std::vector<char> buffer(size);
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.data(), size, format, args);
  va_end(args);
  return std::string(buffer.data());
}

}  // namespace talvorin
