#pragma once

#include <span>
#include <string>

namespace talvorin {

// UTF-16 text as the Windows interfaces return it, converted to UTF-8, which
// the warnings compare byte for byte. A surrogate without its partner becomes
// U+FFFD, as the system's own conversion does.
std::string utf8_from_utf16(std::span<const char16_t> text);

}  // namespace talvorin
