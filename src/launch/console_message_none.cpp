#include "launch/console_message.hpp"

namespace talvorin {

namespace os_launch {

// Terminals take UTF-8 as it is.
void write_message(std::FILE* err, const std::string& text) {
  std::fputs(text.c_str(), err);
  std::fflush(err);
}

}  // namespace os_launch

}  // namespace talvorin
