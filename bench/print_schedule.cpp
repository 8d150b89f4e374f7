// Prints the run schedule the program was built with as one JSON object, so
// that bench/compare.py re-enacts exactly what a run measures, down to the
// thread counts of the bandwidth sweep on a machine of a given size.
// Usage: print_schedule [--logical-cpus N]   (default: this machine's count)
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/run_schedule.hpp"

namespace {

// The processor count to print the sweep for, or 0 when the arguments are
// not `--logical-cpus N` with N a whole number of at least 1.
std::int32_t logical_cpus_from(int argc, char** argv) {
  if (argc == 1) {
    // hardware_concurrency may not know, and then says 0: a sweep of one thread.
    const unsigned known = std::thread::hardware_concurrency();
    return known == 0 ? 1 : static_cast<std::int32_t>(known);
  }
  if (argc != 3 || std::strcmp(argv[1], "--logical-cpus") != 0) return 0;
  const char* text = argv[2];
  const char* end = text + std::strlen(text);
  std::int32_t count = 0;
  const auto [stop, error] = std::from_chars(text, end, count);
  if (error != std::errc{} || stop != end || count < 1) return 0;
  return count;
}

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
  const std::int32_t logical_cpus = logical_cpus_from(argc, argv);
  if (logical_cpus == 0) {
    std::fprintf(stderr, "usage: print_schedule [--logical-cpus N], N a whole number from 1\n");
    return 2;
  }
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
