#pragma once

#include <cstdio>
#include <string_view>

namespace talvorin {

// How the report and the lines beside it reach their reader; one
// implementation per system, chosen by the build.
namespace os_output {

// Makes a write that cannot be done fail with an error that the program
// answers, instead of a signal that ends it without a word: a pipe whose
// reader is gone (SIGPIPE), a file past the file-size limit (SIGXFSZ).
void fail_writes_instead_of_signals();

// Whether `out` and `err` lead to one place (a terminal, a file or a pipe
// that both were sent to), where a reader sees their lines in the order they
// were written.
bool same_destination(std::FILE* out, std::FILE* err);

// Writes `text` to `out` whole, with one write where the system takes it;
// false when it could not. When `out` is a regular file that took only part
// of it, the file is cut back to where the text began, so that it holds the
// whole text or none of it.
bool write_whole(std::FILE* out, std::string_view text);

}  // namespace os_output

}  // namespace talvorin
