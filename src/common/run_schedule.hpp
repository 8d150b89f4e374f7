#pragma once

#include <cstdint>
#include <vector>

namespace talvorin {

// What one run measures, and with which sizes.
// The program, the bench programs and, through bench/print_schedule,
// bench/compare.py all read them from here.

// One pointer chase: element_count positions of 12 bytes each (4 of index,
// 8 of value), walked for `steps` timed steps.
struct ChaseSize {
  std::uint64_t element_count;
  std::uint64_t steps;
};

// 384 KiB, reported as the L2 latency.
inline constexpr ChaseSize l2_chase{32'768, 30'000'000};
// 12 MiB, 8 of them values: the 8 MB gather, reported as the L3 latency too.
inline constexpr ChaseSize gather_8mb_chase{1'048'576, 20'000'000};
// 96 MiB, beyond the caches: reported as the DRAM latency.
inline constexpr ChaseSize dram_chase{8'388'608, 12'000'000};

// Doubles in each of the triad's three arrays: 300 MB in all, far beyond any cache.
inline constexpr std::uint64_t stream_elements = 12'500'000;
// Timed passes of the single-thread triad, and of each pass of the thread sweep.
inline constexpr std::int32_t stream_single_thread_passes = 5;
inline constexpr std::int32_t stream_sweep_passes = 6;
// Thread counts the sweep tries, in this order, before the logical processor count.
inline constexpr std::int32_t sweep_candidates[] = {4, 8, 12, 16};

// Thread counts of the bandwidth sweep: sweep_candidates and then
// logical_cpus, each capped at logical_cpus, without 1 and without repeats.
std::vector<std::int32_t> sweep_thread_counts(std::int32_t logical_cpus);

// The most memory a run holds at once: the triad's three arrays, the largest
// working set (the latency and simplex arrays are released before or made
// after them), and room for the program itself, which holds about 4 MB.
inline constexpr std::uint64_t stream_array_bytes = 3 * stream_elements * sizeof(double);
inline constexpr std::uint64_t run_memory_bytes = stream_array_bytes + 20'000'000;

// Untimed simplex iterations before the clock starts, then the timed ones.
inline constexpr std::uint64_t simplex_warmup_iterations = 5'000;
inline constexpr std::uint64_t simplex_timed_iterations = 80'000;

}  // namespace talvorin
