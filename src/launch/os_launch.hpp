#pragma once

#include <cstdio>
#include <string>

#include "launch/facts.hpp"

namespace talvorin {

// Each operating system's own part of the launcher, one implementation per
// system, chosen by the build: the facts it offers, none of which may stop
// the benchmark when they cannot be had, the wait before its console closes,
// and how text reaches its standard error.
namespace os_launch {
LaunchFacts learn_facts();
void hold_console_if_alone(std::FILE* err);
// Writes UTF-8 text to `err` so that it reads right where it ends up.
void write_message(std::FILE* err, const std::string& text);
}  // namespace os_launch

}  // namespace talvorin
