#pragma once

#include <cstdio>
#include <string>

#include "launch/facts.hpp"

namespace talvorin {

// Each operating system's own part of the launcher, one implementation per
// system, chosen by the build: the facts it offers, none of which may stop
// the benchmark when they cannot be had, and the wait before its console
// closes.
namespace os_launch {
LaunchFacts learn_facts();
void hold_console_if_alone(std::FILE* err);
}  // namespace os_launch

}  // namespace talvorin
