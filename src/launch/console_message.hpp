#pragma once

#include <cstdio>
#include <string>

namespace talvorin {

// How the launcher's text reaches its standard error, one implementation per
// system, chosen by the build.
namespace os_launch {
// Writes UTF-8 text to `err` so that it reads right where it ends up.
void write_message(std::FILE* err, const std::string& text);
}  // namespace os_launch

}  // namespace talvorin
