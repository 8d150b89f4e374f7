#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/context.hpp"
#include "driver/run.hpp"

namespace talvorin {

// What the notes look at besides the peak run, gathered after the runs.
struct RunContext {
  UsableProcessors processors;
  std::optional<CpuQuota> quota;
  std::optional<double> load_average;
};

RunContext read_run_context(std::int32_t logical_cpus);

// Below this share of a processor, a single-thread kernel counts as slowed by
// other work. A processor to itself gave each kernel 0.88 or more on the test
// machine, one competing loop on the same processor half or less
// (docs/methodology.md has the figures).
inline constexpr double busy_share_threshold = 0.75;

struct LowestShare {
  std::size_t kernel = 0;  // index into single_thread_kernels
  double share = 1.0;
};

// The single-thread kernel that got the least of its processor; the earliest
// on a tie.
LowestShare lowest_cpu_share(const RunResult& run);

// One line per thing that made the figures less than the machine's, each
// starting "talvorin: note: ", without a line feed: fewer usable processors
// than logical_cpus, a CPU quota below the usable processors, a busy machine.
std::vector<std::string> build_notes(std::int32_t logical_cpus, const RunResult& peak,
                                     const RunContext& context);

}  // namespace talvorin
