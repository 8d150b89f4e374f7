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
#include "solve/solve_exchange.hpp"

namespace talvorin {

namespace {

// What a copy sends back through its pipe is a solved model's record of
// one outcome: its size is fixed, and it fits in one write to a pipe.
std::size_t copy_record_size() { return encode_solved_model({0, 0, 0, {SolveOutcome{}}}).size(); }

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
  SolveOutcome outcome;
  try {
    outcome = solve();
  } catch (const std::exception& e) {
    outcome = SolveOutcome{};
    outcome.status = e.what();
  }
  const std::string record = encode_solved_model({0, 0, 0, {outcome}});
  const ssize_t written = write(report_fd, record.data(), record.size());
  _exit(written == static_cast<ssize_t>(record.size()) ? 0 : 1);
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
    std::string record(copy_record_size(), '\0');
    const bool got = read_whole(reports[k], record.data(), record.size());
    close(reports[k]);
    int status = 0;
    while (waitpid(children[k], &status, 0) < 0 && errno == EINTR) {
    }
    SolveOutcome outcome;
    if (got) {
      outcome = decode_solved_model(record).outcomes.at(0);
    } else {
      outcome.status = "a copy ended without a result";
    }
    outcomes.push_back(outcome);
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  return outcomes;
}

}  // namespace talvorin
