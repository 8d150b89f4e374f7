// Prints the run schedule the program was built with as one JSON object, so
// that bench/compare.py re-enacts exactly what a run measures.
#include <cstdio>

#include "common/run_schedule.hpp"

int main() {
  using namespace talvorin;
  std::printf("{\"chases\":{");
  const struct {
    const char* name;
    ChaseSize size;
  } chases[] = {{"l2", l2_chase}, {"gather_8mb", gather_8mb_chase}, {"dram", dram_chase}};
  const char* separator = "";
  for (const auto& chase : chases) {
    std::printf("%s\"%s\":{\"element_count\":%llu,\"steps\":%llu}", separator, chase.name,
                static_cast<unsigned long long>(chase.size.element_count),
                static_cast<unsigned long long>(chase.size.steps));
    separator = ",";
  }
  std::printf(
      "},\"stream_elements\":%llu,\"stream_single_thread_passes\":%d,"
      "\"stream_sweep_passes\":%d,\"sweep_candidates\":[",
      static_cast<unsigned long long>(stream_elements), stream_single_thread_passes,
      stream_sweep_passes);
  separator = "";
  for (const int candidate : sweep_candidates) {
    std::printf("%s%d", separator, candidate);
    separator = ",";
  }
  std::printf("],\"simplex_warmup_iterations\":%llu,\"simplex_timed_iterations\":%llu}\n",
              static_cast<unsigned long long>(simplex_warmup_iterations),
              static_cast<unsigned long long>(simplex_timed_iterations));
  return 0;
}
