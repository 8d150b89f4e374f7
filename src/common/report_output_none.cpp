#include "common/report_output.hpp"

namespace talvorin {

namespace os_output {

// Windows and the rest: no signal ends a process for a failed write, and
// which handles lead to one place is not known, so the lines keep the order
// in which a shared console shows them.
void fail_writes_instead_of_signals() {}

bool same_destination(std::FILE*, std::FILE*) { return true; }

bool write_whole(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

}  // namespace os_output

}  // namespace talvorin
