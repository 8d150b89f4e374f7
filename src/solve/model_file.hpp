#pragma once

#include <string>

namespace talvorin {

// A model's checked text where CLP's reader opens it, by a short path (a
// long one would overflow its buffer). Where the system allows, the file
// lives in memory, is this process's and its children's alone and goes
// with the last of them, so that nothing is left even when the program is
// killed; elsewhere it is a temporary file removed with this object.
// Throws std::runtime_error when it cannot be made.
class ModelFile {
 public:
  explicit ModelFile(const std::string& text);
  ~ModelFile();
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  [[maybe_unused]] int descriptor_ = -1;  // where the file is one in memory
};

}  // namespace talvorin
