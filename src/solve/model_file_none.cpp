#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "report/text_format.hpp"
#include "solve/model_file.hpp"
#include "solve/mps_text.hpp"

namespace talvorin {

namespace {

void remove_file(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

}  // namespace

ModelFile::ModelFile(const std::string& text) {
  std::random_device random;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::string candidate =
        (folder / format_bounded(64, "talvorin-solve-%08x.mps", random())).string();
    // "x": made here, never one that was there before.
    std::FILE* file = std::fopen(candidate.c_str(), "wbx");
    if (file == nullptr) continue;
    path_ = candidate;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
      remove_file(path_);
      throw std::runtime_error("cannot write its text to a temporary file in " + folder.string());
    }
  }
  if (path_.empty()) {
    throw std::runtime_error("cannot make a temporary file in " + folder.string());
  }
  if (path_.size() > mps_field_limit) {
    remove_file(path_);
    throw std::runtime_error(
        "the temporary folder's path is too long for CLP's reader; set TMPDIR to a shorter one");
  }
}

ModelFile::~ModelFile() { remove_file(path_); }

}  // namespace talvorin
