#include "common/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvorin {

namespace {

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

BoundedRead failed(const std::filesystem::path& path, int error) {
  if (error == ENOENT || error == ENOTDIR) return {std::nullopt, "no " + path.string()};
  if (error == EACCES || error == EPERM) {
    return {std::nullopt, path.string() + " is readable by root only"};
  }
  return {std::nullopt, path.string() + ": " + std::strerror(error)};
}

}  // namespace

BoundedRead read_file_bounded(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO that has no writer returns at once, and the
  // type check below then refuses it.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return failed(path, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return failed(path, errno);
  if (!S_ISREG(status.st_mode)) return {std::nullopt, path.string() + " is not a regular file"};

  std::string content;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(path, errno);
    if (got == 0) return {std::move(content), {}};
    if (static_cast<std::size_t>(got) > limit - content.size()) {
      return {std::nullopt, path.string() + " is longer than " + std::to_string(limit) + " bytes"};
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace talvorin
