#include "launch/console_message.hpp"

#include <vector>

#include "common/windows_api.hpp"

#include <io.h>

namespace talvorin {

namespace os_launch {

// A console shows bytes in its own code page, not UTF-8, so the text goes to
// it as UTF-16; a file or pipe gets the UTF-8 bytes.
void write_message(std::FILE* err, const std::string& text) {
  std::fflush(err);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(err)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    // UTF-16 never takes more units than UTF-8 takes bytes.
    const int size = static_cast<int>(text.size());
    std::vector<wchar_t> wide(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), size);
    int at = 0;
    DWORD written = 0;
    while (at < units &&
           WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(units - at), &written,
                         nullptr) &&
           written > 0) {
      at += static_cast<int>(written);
    }
    if (at > 0) return;  // the console took it, or part of it: never write the text twice
  }
  std::fputs(text.c_str(), err);
  std::fflush(err);
}

}  // namespace os_launch

}  // namespace talvorin
