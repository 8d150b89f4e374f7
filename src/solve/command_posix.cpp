#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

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

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (pipe(ends) != 0) {
      throw std::runtime_error(std::string("cannot make a pipe for --command: ") +
                               std::strerror(errno));
    }
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_end(int k) {
    if (ends[k] >= 0) close(ends[k]);
    ends[k] = -1;
  }
};

// Only the output's last line matters; a bounded tail of it is kept, so a
// chatty solver cannot fill the memory.
constexpr std::size_t kept_output = 65536;

std::string last_line_of(std::string output) {
  if (output.ends_with('\n')) output.pop_back();
  const std::size_t feed = output.rfind('\n');
  return feed == std::string::npos ? output : output.substr(feed + 1);
}

}  // namespace

CommandRun run_command(const std::string& script, const std::string& path) {
  FileActions files;
  Pipe output;
  // The solver's log would mix with the report: standard error goes nowhere,
  // standard output to us for its last line.
  for (int fd : {0, 2}) {
    posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                     0);
  }
  posix_spawn_file_actions_adddup2(&files.actions, output.ends[1], 1);
  posix_spawn_file_actions_addclose(&files.actions, output.ends[0]);
  posix_spawn_file_actions_addclose(&files.actions, output.ends[1]);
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
  output.close_end(1);
  std::string tail;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(output.ends[0], buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    tail.append(buffer, static_cast<std::size_t>(got));
    if (tail.size() > 2 * kept_output) tail.erase(0, tail.size() - kept_output);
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
  return {end - start, last_line_of(std::move(tail))};
}

}  // namespace talvorin
