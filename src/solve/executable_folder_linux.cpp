#include <filesystem>
#include <system_error>

#include "solve/executable_folder.hpp"

namespace talvorin {

// Linux names the running program's file in /proc/self/exe.
std::string executable_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return program.parent_path().string();
}

}  // namespace talvorin
