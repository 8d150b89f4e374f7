// Prints the run schedule the program was built with as one JSON object, so
// that bench/compare.py re-enacts exactly what a run measures, down to the
// thread counts of the bandwidth sweep on a machine of a given size.
// Usage: print_schedule [--logical-cpus N]   (default: this machine's count)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>

#include "common/run_schedule.hpp"
#include "number_option.hpp"

namespace {

void print_list(const char* name, const auto& values) {
  std::printf("\"%s\":[", name);
  const char* separator = "";
  for (const std::int32_t value : values) {
    std::printf("%s%d", separator, value);
    separator = ",";
  }
  std::printf("]");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvorin;
  // hardware_concurrency says 0 when it does not know: then a sweep of one thread.
  const std::uint64_t this_machine = std::max(1U, std::thread::hardware_concurrency());
  const auto count = number_option(argc, argv, "--logical-cpus", this_machine);
  if (!count || *count > std::numeric_limits<std::int32_t>::max()) {
    std::fprintf(stderr, "usage: print_schedule [--logical-cpus N], N a whole number from 1\n");
    return 2;
  }
  const auto logical_cpus = static_cast<std::int32_t>(*count);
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
      "\"stream_sweep_passes\":%d,",
      static_cast<unsigned long long>(stream_elements), stream_single_thread_passes,
      stream_sweep_passes);
  print_list("sweep_candidates", sweep_candidates);
  std::printf(",\"logical_cpus\":%d,", logical_cpus);
  print_list("sweep_thread_counts", sweep_thread_counts(logical_cpus));
  std::printf(",\"simplex_warmup_iterations\":%llu,\"simplex_timed_iterations\":%llu}\n",
              static_cast<unsigned long long>(simplex_warmup_iterations),
              static_cast<unsigned long long>(simplex_timed_iterations));
  return 0;
}
