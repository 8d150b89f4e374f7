// Prints, for each of `rounds` runs (default 3), the share of a processor
// each single-thread kernel call got: thread CPU time over wall time, as the
// program's busy note reads it. Start it beside competing loops to see where
// the busy threshold lies: cpu_share [rounds]
#include <cstdio>
#include <cstdlib>

#include "driver/notes.hpp"
#include "driver/run.hpp"
#include "probe/probe.hpp"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const talvorin::SystemInfo info = talvorin::probe_system();
  for (int round = 0; round < rounds; ++round) {
    const talvorin::RunResult run = talvorin::run_once(info.logical_cpus);
    std::printf("score %6.1f  shares", run.score);
    for (const double share : run.cpu_share) std::printf(" %.3f", share);
    const talvorin::LowestShare lowest = talvorin::lowest_cpu_share(run);
    std::printf("  lowest %.3f (%s)\n", lowest.share,
                talvorin::single_thread_kernels[lowest.kernel]);
  }
  std::printf("kernels in order:");
  for (const char* kernel : talvorin::single_thread_kernels) std::printf(" %s;", kernel);
  std::printf("\n");
  return 0;
}
