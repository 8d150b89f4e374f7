#include "subprocess.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "support/read_all.hpp"

namespace {

// A pipe's writing end whose reading end is already closed, as when the
// reader of `talvorin | head` is gone; -1 when there is no pipe.
int write_end_without_reader() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

// Runs in the child between fork and exec: only plain system calls, and any
// failure ends the child with a status the tests never expect.
[[noreturn]] void become_talvorin(const ProcessSpec& spec, char* const* argv, int out_fd,
                                  int err_fd) {
  if (spec.stdout_to_dev_full) out_fd = open("/dev/full", O_WRONLY);
  if (!spec.stdout_appends_to.empty()) {
    out_fd = open(spec.stdout_appends_to.c_str(), O_WRONLY | O_APPEND);
  }
  if (spec.stdout_reader_gone) out_fd = write_end_without_reader();
  if (spec.stderr_reader_gone) err_fd = write_end_without_reader();
  if (err_fd < 0) _exit(126);
  if (out_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(126);
  if (spec.address_space_bytes) {
    const rlimit limit{*spec.address_space_bytes, *spec.address_space_bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (spec.file_size_bytes) {
    const rlimit limit{*spec.file_size_bytes, *spec.file_size_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (spec.max_processes) {
    const rlimit limit{*spec.max_processes, *spec.max_processes};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
  }
  if (spec.only_cpu) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(static_cast<std::size_t>(*spec.only_cpu), &cpus);
    if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
  }
  if (!spec.cgroup_procs.empty()) {
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    const int fd = open(spec.cgroup_procs.c_str(), O_WRONLY);
    if (fd < 0 || write(fd, pid, static_cast<std::size_t>(length)) != length) _exit(126);
    close(fd);
  }
  // Root ignores RLIMIT_NPROC, so the limit only bites under another user.
  if (spec.user) {
    if (setgroups(0, nullptr) != 0 || setgid(*spec.user) != 0 || setuid(*spec.user) != 0) {
      _exit(126);
    }
  }
  execv(argv[0], argv);
  _exit(127);
}

std::string stderr_so_far(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

Finished run_talvorin(const ProcessSpec& spec, int seconds) {
  std::vector<std::string> strings = {TALVORIN_BINARY};
  strings.insert(strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("no temporary file");
  std::fflush(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) become_talvorin(spec, argv.data(), fileno(out), fileno(err));

  Finished finished;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool signal_due = spec.signal_to_send != 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (signal_due &&
        stderr_so_far(fileno(err)).find(spec.signal_when_stderr_holds) != std::string::npos) {
      kill(pid, spec.signal_to_send);
      signal_due = false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      finished.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  finished.exited = WIFEXITED(status);
  if (finished.exited) finished.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
  finished.out = read_all(out);
  finished.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  return finished;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
