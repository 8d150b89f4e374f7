#pragma once

#include <string>

namespace talvorin {

// The folder that holds the running program; empty when the system cannot
// tell. One implementation per system, chosen by the build.
std::string executable_folder();

}  // namespace talvorin
