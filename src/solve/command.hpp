#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvorin {

// The shell script that runs a --command template on one file: each {}
// becomes "$1", the script's first argument, which is the file's path, so
// that no character of a file name is ever read as shell syntax. A template
// without {} gets " \"$1\"" at its end.
std::string shell_script_for(std::string_view command_template);

// Runs `script` with /bin/sh -c, the file's path as its first argument,
// standard input, output and error on the null device, and returns its wall
// time in nanoseconds. Throws std::runtime_error when the shell cannot start,
// the command is not found, or it ends with a non-zero status or a signal.
std::int64_t time_command(const std::string& script, const std::string& path);

}  // namespace talvorin
