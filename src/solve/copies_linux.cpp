#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "solve/copies.hpp"
#include "solve/parent_death.hpp"

namespace talvorin {

namespace {

// What a copy sends back through its pipe: fixed size, so one read takes it.
struct CopyRecord {
  std::int64_t ns = 0;
  std::int64_t cpu_ns = -1;
  std::int64_t iterations = 0;
  double objective = 0.0;
  int optimal = 0;
  char status[120] = {};
};

std::vector<int> allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return processors;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(static_cast<int>(cpu));
  }
  return processors;
}

std::runtime_error system_error(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

bool read_whole(int fd, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The copy's life: wait for the start, solve, report, leave without running
// the parent's exit handlers.
[[noreturn]] void run_copy(pid_t parent, int start_fd, int report_fd, int processor,
                           const std::function<SolveOutcome()>& solve) {
  // A copy must not outlive the process that waits for it, which a time
  // limit may end by SIGKILL.
  die_with_parent(parent);
  if (processor >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(processor), &set);
    sched_setaffinity(0, sizeof(set), &set);
  }
  char go = 0;
  while (read(start_fd, &go, 1) < 0 && errno == EINTR) {
  }
  CopyRecord record;
  try {
    const SolveOutcome outcome = solve();
    record.ns = outcome.ns;
    record.cpu_ns = outcome.cpu_ns;
    record.iterations = outcome.iterations;
    record.objective = outcome.objective;
    record.optimal = outcome.optimal ? 1 : 0;
    std::strncpy(record.status, outcome.status.c_str(), sizeof(record.status) - 1);
  } catch (const std::exception& e) {
    std::strncpy(record.status, e.what(), sizeof(record.status) - 1);
  }
  const ssize_t written = write(report_fd, &record, sizeof(record));
  _exit(written == static_cast<ssize_t>(sizeof(record)) ? 0 : 1);
}

}  // namespace

std::int32_t allowed_processor_count() {
  const std::size_t count = allowed_processors().size();
  return count == 0 ? 1 : static_cast<std::int32_t>(count);
}

std::vector<SolveOutcome> solve_in_copies(std::int32_t copies,
                                          const std::function<SolveOutcome()>& solve) {
  const std::vector<int> processors = allowed_processors();
  const bool pin = processors.size() >= static_cast<std::size_t>(copies);
  // Every copy waits on the start pipe until the parent closes its end, so
  // that all begin together, after the slowest fork.
  int start[2];
  if (pipe(start) != 0) throw system_error("cannot make a pipe for --jobs");
  std::vector<pid_t> children;
  const pid_t parent = getpid();
  std::vector<int> reports;
  std::string failure;
  for (std::int32_t k = 0; k < copies && failure.empty(); ++k) {
    int report[2];
    if (pipe(report) != 0) {
      failure = std::string("cannot make a pipe for --jobs: ") + std::strerror(errno);
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      close(report[0]);
      run_copy(parent, start[0], report[1], pin ? processors[static_cast<std::size_t>(k)] : -1,
               solve);
    }
    close(report[1]);
    if (pid < 0) {
      failure = std::string("cannot start a copy for --jobs: ") + std::strerror(errno);
      close(report[0]);
      break;
    }
    children.push_back(pid);
    reports.push_back(report[0]);
  }
  close(start[0]);
  // A failure to start closes the start pipe too: the copies begun solve and
  // report, and are waited for, so that none is left behind.
  close(start[1]);
  std::vector<SolveOutcome> outcomes;
  for (std::size_t k = 0; k < children.size(); ++k) {
    CopyRecord record;
    const bool got = read_whole(reports[k], &record, sizeof(record));
    close(reports[k]);
    int status = 0;
    while (waitpid(children[k], &status, 0) < 0 && errno == EINTR) {
    }
    SolveOutcome outcome;
    if (!got) {
      outcome.status = "a copy ended without a result";
    } else {
      record.status[sizeof(record.status) - 1] = '\0';
      outcome.optimal = record.optimal != 0;
      outcome.status = record.status;
      outcome.objective = record.objective;
      outcome.iterations = record.iterations;
      outcome.ns = record.ns;
      outcome.cpu_ns = record.cpu_ns;
    }
    outcomes.push_back(outcome);
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  return outcomes;
}

}  // namespace talvorin
