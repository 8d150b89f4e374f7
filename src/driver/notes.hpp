#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/busy_limits.hpp"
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

struct LowestShare {
  std::size_t kernel = 0;  // index into single_thread_kernels
  double share = 1.0;
};

// The single-thread kernel that got the least of its processor; the earliest
// on a tie.
LowestShare lowest_cpu_share(const RunResult& run);

// A kind of thing that makes the figures less than the machine's: its name
// in the JSON line's "disturbed" list, and how its note begins after
// "talvorin: note: ", by which readers still find it in the stderr of lines
// written before that list.
struct DisturbanceKind {
  const char* name;
  const char* note_start;
};

// Fewer usable processors than the machine has.
inline constexpr DisturbanceKind affinity_disturbance{"affinity", "this process may use"};
// A CPU quota below the usable processors.
inline constexpr DisturbanceKind quota_disturbance{"quota", "a CPU quota of"};
// A single-thread kernel that got less than busy_kernel_share_below of its
// processor.
inline constexpr DisturbanceKind busy_disturbance{"busy", "the machine was busy"};

// Every kind, in the order the notes come.
inline constexpr const DisturbanceKind* run_disturbance_kinds[] = {
    &affinity_disturbance, &quota_disturbance, &busy_disturbance};

struct Disturbance {
  const DisturbanceKind* kind;
  std::string note;  // the stderr line, starting "talvorin: note: ", without a line feed
};

// What made the figures less than the machine's, one of each kind that
// applies, in run_disturbance_kinds' order.
std::vector<Disturbance> find_disturbances(std::int32_t logical_cpus, const RunResult& peak,
                                           const RunContext& context);

// How far the scores of one invocation's runs may spread, (highest - lowest)
// / median, before talvorin says so: the band within which single runs of
// one quiet machine fall (docs/methodology.md), a threshold, not a
// measurement of this machine.
inline constexpr double runs_score_band = 0.20;

// The note that the runs' scores spread wider than runs_score_band: how far
// and what to do. Nothing for a single run, a spread within the band, or a
// score that is not a number.
std::optional<std::string> runs_spread_note(std::span<const RunResult> runs);

}  // namespace talvorin
