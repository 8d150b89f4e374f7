#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "solve/model_file.hpp"

namespace talvorin {

// An anonymous file in memory, opened by its descriptor's path: no name in
// any folder, so a SIGKILL leaves nothing behind. The solve processes are
// forks, which keep the descriptor.
ModelFile::ModelFile(const std::string& text) {
  descriptor_ = memfd_create("talvorin-solve-model", MFD_CLOEXEC);
  if (descriptor_ < 0) {
    throw std::runtime_error(std::string("cannot make a file in memory for the model: ") +
                             std::strerror(errno));
  }
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t written = ::write(descriptor_, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(descriptor_);
      throw std::runtime_error(std::string("cannot write the model to a file in memory: ") +
                               std::strerror(error));
    }
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

ModelFile::~ModelFile() { ::close(descriptor_); }

}  // namespace talvorin
