#pragma once

#include <string>
#include <string_view>

#include "report/report.hpp"

namespace talvorin {

// Quotes and backslashes get a backslash; bytes below 32 are dropped; each
// ill-formed UTF-8 sequence becomes U+FFFD, so strict parsers accept the line;
// all other bytes, well-formed UTF-8 included, pass unchanged.
std::string escape_json_text(std::string_view text);

// The one-line JSON object for scripts, line feed included.
std::string format_json_line(const Report& report);

}  // namespace talvorin
