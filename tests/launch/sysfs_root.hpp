#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

// A directory standing in for /sys, filled with the given files (paths
// relative to it) and removed again at the end of the test.
class SysfsRoot {
 public:
  explicit SysfsRoot(const std::vector<std::pair<std::string, std::string>>& files)
      : path_(std::filesystem::temp_directory_path() /
              ("talvorin-sysfs-" + std::to_string(std::random_device{}()))) {
    for (const auto& [name, content] : files) {
      const std::filesystem::path file = path_ / name;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << content;
    }
    std::filesystem::create_directories(path_);
  }
  ~SysfsRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SysfsRoot(const SysfsRoot&) = delete;
  SysfsRoot& operator=(const SysfsRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
