#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

// How to start the program under test: its arguments and the restrictions of
// the environment it runs in.
struct ProcessSpec {
  std::vector<std::string> args;
  std::optional<rlim_t> address_space_bytes;  // RLIMIT_AS
  std::optional<rlim_t> max_processes;        // RLIMIT_NPROC, only binding with `user`
  std::optional<uid_t> user;                  // run as this uid and gid (needs root)
  bool stdout_to_dev_full = false;            // every write to stdout fails with ENOSPC
  std::string stdout_appends_to;              // stdout opened to append to this file
  bool stdout_reader_gone = false;            // stdout is a pipe nobody reads any more
  bool stderr_reader_gone = false;            // the same for stderr
  std::optional<rlim_t> file_size_bytes;      // RLIMIT_FSIZE
  std::optional<int> only_cpu;                // run on this processor alone, as taskset -c does
  std::string cgroup_procs;                   // join the cgroup of this cgroup.procs file
  // Sent to the process, as a user's Ctrl-C or kill would, once its stderr
  // holds the text.
  int signal_to_send = 0;
  std::string signal_when_stderr_holds;
};

struct Finished {
  std::string out;      // empty when stdout went elsewhere: /dev/full, a file, a pipe
  std::string err;      // empty when stderr went to a pipe
  bool exited = false;  // ended through exit(), not through a signal
  int exit_status = -1;
  int signal = 0;
  bool timed_out = false;  // killed by the harness after the time allowed
};

// Starts the talvorin binary as a separate process and waits for it, at most
// `seconds`; a process still running then is killed and reported as timed out.
Finished run_talvorin(const ProcessSpec& spec, int seconds = 240);

// The lines of `text`, each without its line feed; text after the last line
// feed becomes a last line of its own.
std::vector<std::string> split_lines(const std::string& text);
