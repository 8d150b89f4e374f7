#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

// A directory standing in for a machine's root (its /sys, /proc or cgroup
// tree), filled with the given files (paths relative to it) and removed again
// at the end of the test.
class TemporaryFileTree {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;

  explicit TemporaryFileTree(const Files& files)
      : path_(std::filesystem::temp_directory_path() /
              ("talvorin-tree-" + std::to_string(std::random_device{}()))) {
    for (const auto& [name, content] : files) {
      const std::filesystem::path file = path_ / name;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << content;
    }
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFileTree() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFileTree(const TemporaryFileTree&) = delete;
  TemporaryFileTree& operator=(const TemporaryFileTree&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
