#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "common/report_output.hpp"

namespace talvorin {

namespace os_output {

namespace {

// SIGINT, SIGTERM and SIGHUP held back while the report is written and, if
// need be, cut back: one that arrives meanwhile still ends the program, but
// only once the report is whole or gone.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

ssize_t write_once(int fd, std::string_view text) {
  ssize_t written = 0;
  do {
    written = ::write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  return written;
}

}  // namespace

void fail_writes_instead_of_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

bool same_destination(std::FILE* out, std::FILE* err) {
  struct stat out_status {};
  struct stat err_status {};
  return ::fstat(fileno(out), &out_status) == 0 && ::fstat(fileno(err), &err_status) == 0 &&
         out_status.st_dev == err_status.st_dev && out_status.st_ino == err_status.st_ino;
}

bool write_whole(std::FILE* out, std::string_view text) {
  const int fd = fileno(out);
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  // A file opened to append takes the text at its end, any other at its
  // position.
  off_t begins = -1;
  if (regular) {
    const int flags = ::fcntl(fd, F_GETFL);
    begins = flags >= 0 && (flags & O_APPEND) != 0 ? status.st_size : ::lseek(fd, 0, SEEK_CUR);
  }
  const EndingSignalsHeld held;
  ssize_t written = write_once(fd, text);
  if (regular) {
    if (written == static_cast<ssize_t>(text.size())) return true;
    // A full file system or the file-size limit took part of it: a line cut
    // short would join the next one written after it.
    if (begins >= 0 && ::ftruncate(fd, begins) == 0) ::lseek(fd, begins, SEEK_SET);
    return false;
  }
  // A pipe, a terminal or a socket may take a long text in parts.
  while (written > 0 && static_cast<std::size_t>(written) < text.size()) {
    text.remove_prefix(static_cast<std::size_t>(written));
    written = write_once(fd, text);
  }
  return written == static_cast<ssize_t>(text.size());
}

}  // namespace os_output

}  // namespace talvorin
