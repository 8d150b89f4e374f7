#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "common/clock.hpp"
#include "solve/command.hpp"
#include "solve/parent_death.hpp"

extern char** environ;

namespace talvorin {

namespace {

volatile std::sig_atomic_t noted_signal = 0;

extern "C" void note_signal(int signal) { noted_signal = signal; }

// SIGALRM only interrupts a wait, which then looks at the clock and at the
// signals noted.
extern "C" void wake_up(int) {}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Without SA_RESTART, so that a wait returns when the signal comes.
void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// A timer that wakes a wait ten times a second while it lasts: a deadline
// passes, or a signal is noted just before the wait begins, and the wait
// sees it within a tenth of a second.
class WakingTimer {
 public:
  WakingTimer() {
    handle(SIGALRM, wake_up);
    const itimerval tick{{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &tick, nullptr);
  }
  ~WakingTimer() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
  }
  WakingTimer(const WakingTimer&) = delete;
  WakingTimer& operator=(const WakingTimer&) = delete;
};

// How the wait for a child ended; `info` says how the child ended when it did.
struct Waited {
  ChildEnding ending = ChildEnding::done;
  siginfo_t info{};
  std::int64_t end_ns = 0;
};

// Waits until `pid` ends, the deadline passes or an ending signal is noted.
// A child that ended is left unreaped, so that its process group cannot be
// taken by another process before the group is ended.
Waited wait_for(pid_t pid, std::int64_t deadline_ns) {
  const WakingTimer timer;
  Waited waited;
  for (;;) {
    if (noted_signal != 0) {
      waited.ending = ChildEnding::interrupted;
      return waited;
    }
    if (monotonic_ns() >= deadline_ns) {
      waited.ending = ChildEnding::timed_out;
      return waited;
    }
    if (waitid(P_PID, static_cast<id_t>(pid), &waited.info, WEXITED | WNOWAIT) == 0) {
      waited.end_ns = monotonic_ns();
      return waited;
    }
    if (errno != EINTR) {
      throw std::runtime_error(std::string("cannot wait for a child process: ") +
                               std::strerror(errno));
    }
  }
}

void reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::int64_t deadline_after(std::int32_t timeout_s) {
  return monotonic_ns() + static_cast<std::int64_t>(timeout_s) * 1000000000;
}

bool exited_zero(const siginfo_t& info) {
  return info.si_code == CLD_EXITED && info.si_status == 0;
}

std::string command_failure(const siginfo_t& info) {
  if (info.si_code != CLD_EXITED) {
    return "the command was ended by signal " + std::to_string(info.si_status);
  }
  // The shell's own codes: 127 for a command it cannot find, 126 for one it
  // cannot run.
  if (info.si_status == 127) return "the command was not found (the shell returned 127)";
  if (info.si_status == 126) return "the command could not be run (the shell returned 126)";
  return "the command failed with exit status " + std::to_string(info.si_status);
}

// What a child kept apart exits with when its work threw.
constexpr int work_threw = 2;
constexpr int work_out_of_memory = 3;

std::string solve_failure(const siginfo_t& info, const std::string& said) {
  if (info.si_code == CLD_EXITED) {
    if (info.si_status == work_threw) return said;
    if (info.si_status == work_out_of_memory) return "not enough memory to solve it";
    return "the solve ended with exit status " + std::to_string(info.si_status);
  }
  if (info.si_status == SIGKILL) {
    return "the solve was killed (signal 9), as the system does when memory runs out";
  }
  return "the solve crashed (signal " + std::to_string(info.si_status) + ")";
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

[[noreturn]] void run_work_and_exit(const std::function<std::string()>& work, int result_fd) {
  // This program ends the child itself, by SIGKILL, on an ending signal; a
  // solver's own SIGINT handler must not stop the solve and report it as
  // done.
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : ending_signals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  int code = 0;
  std::string text;
  try {
    text = work();
  } catch (const std::bad_alloc&) {
    code = work_out_of_memory;
  } catch (const std::exception& e) {
    text = e.what();
    code = work_threw;
  }
  write_all(result_fd, text);
  // _exit: the stdio buffers copied from the parent are the parent's to write.
  ::_exit(code);
}

// The last line of what a command wrote to `fd`, a file: only its tail is
// read, so a chatty solver costs nothing here.
std::string last_line_of_file(int fd) {
  constexpr off_t tail = 65536;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  const off_t from = size > tail ? size - tail : 0;
  if (::lseek(fd, from, SEEK_SET) < 0) return "";
  std::string text = read_all(fd);
  if (text.ends_with('\n')) text.pop_back();
  const std::size_t feed = text.rfind('\n');
  return feed == std::string::npos ? (from == 0 ? text : "") : text.substr(feed + 1);
}

// The leader of a command's process group: started, and its group made,
// before the command joins it, so that the group exists from before the
// command's first instruction. It waits on a pipe whose writing end only
// this program holds; if this program ends without ending the group
// itself, even by SIGKILL, which no handler sees, the system closes that
// end and the watchdog ends the group.
class GroupWatchdog {
 public:
  GroupWatchdog() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("cannot make a pipe for --command: ") +
                               std::strerror(errno));
    }
    pid_ = ::fork();
    if (pid_ < 0) {
      const int error = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      throw std::runtime_error(std::string("cannot start a process for --command: ") +
                               std::strerror(error));
    }
    if (pid_ == 0) {
      ::close(ends[1]);
      watch_and_exit(ends[0]);
    }
    ::close(ends[0]);
    to_watchdog_ = ends[1];
    // Both sides make the group, so that it exists whichever runs first.
    ::setpgid(pid_, pid_);
  }
  ~GroupWatchdog() { end_group(); }
  GroupWatchdog(const GroupWatchdog&) = delete;
  GroupWatchdog& operator=(const GroupWatchdog&) = delete;

  pid_t group() const { return pid_; }

  // Ends the whole group, the watchdog with it (SIGKILL, because a command
  // may ignore SIGTERM), and reaps the watchdog.
  void end_group() {
    if (to_watchdog_ < 0) return;
    ::kill(-pid_, SIGKILL);
    ::close(to_watchdog_);
    to_watchdog_ = -1;
    reap(pid_);
  }

 private:
  [[noreturn]] static void watch_and_exit(int from_program) {
    ::setpgid(0, 0);
    // A Ctrl-C reaches this program's group, which this process has left;
    // other ending signals are this program's to act on.
    for (const int signal : ending_signals) ::signal(signal, SIG_IGN);
    char ignored = 0;
    while (::read(from_program, &ignored, 1) < 0 && errno == EINTR) {
    }
    // Only the end of the file comes: this program never writes.
    ::kill(0, SIGKILL);
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int to_watchdog_ = -1;
};

}  // namespace

ChildRun time_command(const std::string& script, const std::string& path, std::int32_t timeout_s) {
  FileActions files;
  // The solver's own output would mix with the report: standard error goes
  // nowhere, standard output to a temporary file, whose last line may hold
  // the solver's own figures. A file rather than a pipe, so that the wait
  // below needs no reading beside it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> output(std::tmpfile(), std::fclose);
  if (!output) {
    throw std::runtime_error(std::string("cannot make a temporary file for --command: ") +
                             std::strerror(errno));
  }
  for (int fd : {0, 2}) {
    posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                     0);
  }
  posix_spawn_file_actions_adddup2(&files.actions, ::fileno(output.get()), 1);
  // A group of its own, the watchdog's, which can be ended whole: the
  // shell, the solver and anything they start.
  // The signals this program ignores for itself start at their defaults
  // there: a pipeline inside the command must end when its reader does.
  SpawnAttributes attributes;
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  GroupWatchdog watchdog;
  posix_spawnattr_setpgroup(&attributes.attributes, watchdog.group());
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  std::string script_copy = script;
  std::string name = "talvorin-solve";
  std::string path_copy = path;
  char* argv[] = {shell.data(), dash_c.data(),    script_copy.data(),
                  name.data(),  path_copy.data(), nullptr};

  const std::int64_t start = monotonic_ns();
  pid_t pid = 0;
  const int spawn_error =
      posix_spawn(&pid, "/bin/sh", &files.actions, &attributes.attributes, argv, environ);
  if (spawn_error != 0) {
    throw std::runtime_error(std::string("cannot start /bin/sh for --command: ") +
                             std::strerror(spawn_error));
  }
  ChildRun run;
  try {
    const Waited waited = wait_for(pid, deadline_after(timeout_s));
    run.ending = waited.ending;
    if (waited.ending == ChildEnding::done) {
      run.ns = waited.end_ns - start;
      if (!exited_zero(waited.info)) {
        run.ending = ChildEnding::failed;
        run.reason = command_failure(waited.info);
      } else {
        run.result = last_line_of_file(::fileno(output.get()));
      }
    }
  } catch (...) {
    watchdog.end_group();
    reap(pid);
    throw;
  }
  watchdog.end_group();
  // The shell's processor time holds that of the solver it waited for.
  rusage usage{};
  while (::wait4(pid, nullptr, 0, &usage) < 0 && errno == EINTR) {
  }
  if (run.ending == ChildEnding::done) {
    run.cpu_ns =
        (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000 +
        (static_cast<std::int64_t>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
  }
  return run;
}

ChildRun run_apart(const std::function<std::string()>& work, std::int32_t timeout_s) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    throw std::runtime_error(std::string("cannot start a process for the solve: ") +
                             std::strerror(error));
  }
  if (pid == 0) {
    die_with_parent(parent);
    ::close(pipe_ends[0]);
    run_work_and_exit(work, pipe_ends[1]);
  }
  ::close(pipe_ends[1]);
  ChildRun run;
  Waited waited;
  try {
    waited = wait_for(pid, deadline_after(timeout_s));
  } catch (...) {
    ::kill(pid, SIGKILL);
    reap(pid);
    ::close(pipe_ends[0]);
    throw;
  }
  run.ending = waited.ending;
  if (waited.ending != ChildEnding::done) ::kill(pid, SIGKILL);
  reap(pid);
  // The child has ended: the pipe holds all it wrote.
  const std::string said = read_all(pipe_ends[0]);
  ::close(pipe_ends[0]);
  if (waited.ending == ChildEnding::done) {
    if (exited_zero(waited.info)) {
      run.result = said;
    } else {
      run.ending = ChildEnding::failed;
      run.reason = solve_failure(waited.info, said);
    }
  }
  return run;
}

void note_ending_signals() {
  for (const int signal : ending_signals) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    // A signal ignored from the start (nohup, a background job) stays so.
    if (before.sa_handler != SIG_IGN) handle(signal, note_signal);
  }
}

int ending_signal() { return noted_signal; }

void end_by_signal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace talvorin
