#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/clock.hpp"
#include "solve/command.hpp"

extern char** environ;

namespace talvorin {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

std::string failure_text(int status) {
  if (WIFSIGNALED(status)) {
    return "was ended by signal " + std::to_string(WTERMSIG(status));
  }
  const int code = WEXITSTATUS(status);
  // The shell's own codes: 127 for a command it cannot find, 126 for one it
  // cannot run.
  if (code == 127) return "was not found (the shell returned 127)";
  if (code == 126) return "could not be run (the shell returned 126)";
  return "failed with exit status " + std::to_string(code);
}

}  // namespace

std::int64_t time_command(const std::string& script, const std::string& path) {
  FileActions files;
  // The solver's own output would mix with the report; it goes nowhere.
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                     0);
  }
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  std::string script_copy = script;
  std::string name = "talvorin-solve";
  std::string path_copy = path;
  char* argv[] = {shell.data(), dash_c.data(),    script_copy.data(),
                  name.data(),  path_copy.data(), nullptr};

  const std::int64_t start = monotonic_ns();
  pid_t pid = 0;
  const int spawn_error = posix_spawn(&pid, "/bin/sh", &files.actions, nullptr, argv, environ);
  if (spawn_error != 0) {
    throw std::runtime_error(std::string("cannot start /bin/sh for --command: ") +
                             std::strerror(spawn_error));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error(std::string("cannot wait for the --command process: ") +
                               std::strerror(errno));
    }
  }
  const std::int64_t end = monotonic_ns();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the command " + failure_text(status) + " on " + path);
  }
  return end - start;
}

}  // namespace talvorin
