// Re-enacts one run of the benchmark piece by piece and times every piece on
// its own, so that the wall time of `talvorin --json` can be split into the
// timed regions, the warm-ups, first-touching the arrays and the rest of the
// set-up. Prints one JSON object; bench/compare.py reads it.
// Usage: run_cost [--divide-by N]: every array size, walk and iteration count
// divided by N (default 1, the real run), for a quick check that it works.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/run_schedule.hpp"
#include "driver/run.hpp"
#include "membench/latency.hpp"
#include "membench/parallel_for.hpp"
#include "membench/stream.hpp"
#include "number_option.hpp"
#include "probe/probe.hpp"
#include "simplex/instance.hpp"
#include "simplex/iteration.hpp"

namespace talvorin {
namespace {

volatile double sink = 0.0;

struct Piece {
  std::string kernel;
  std::string name;
  const char* kind;  // timed, warmup, first_touch, setup or included
  double seconds;
};

std::vector<Piece> pieces;
std::int64_t mark_ns = 0;

void start() { mark_ns = monotonic_ns(); }

void record(const std::string& kernel, const char* name, const char* kind) {
  const std::int64_t now = monotonic_ns();
  pieces.push_back(Piece{kernel, name, kind, static_cast<double>(now - mark_ns) / 1e9});
  mark_ns = monotonic_ns();
}

void latency_pieces(std::uint64_t element_count, std::uint64_t steps) {
  const std::string kernel = "latency " + std::to_string(element_count);
  start();
  {
    std::vector<std::uint32_t> index(element_count);
    std::vector<double> value(element_count);
    record(kernel, "allocate and zero-fill", "first_touch");
    fill_single_cycle(index.data(), element_count);
    record(kernel, "index fill and shuffle", "setup");
    fill_chase_values(value.data(), element_count);
    record(kernel, "value fill", "setup");
    ChaseWalk walk = warm_up_walk(index.data(), value.data(), ChaseWalk{},
                                  chase_warmup_steps(element_count, steps));
    record(kernel, "warm-up walk", "warmup");
    walk = timed_walk(index.data(), value.data(), walk, steps);
    record(kernel, "timed walk", "timed");
    sink = static_cast<double>(walk.position) + walk.sum;
  }
  record(kernel, "release", "setup");
}

void stream_pieces(std::uint64_t element_count, std::int32_t threads, std::int32_t reps) {
  const std::string kernel = "stream " + std::to_string(threads) + "T";
  start();
  {
    std::vector<double> a(element_count);
    std::vector<double> b(element_count);
    std::vector<double> c(element_count);
    record(kernel, "allocate and zero-fill", "first_touch");
    parallel_for(element_count, threads, StreamInitBody{a.data(), b.data(), c.data()});
    record(kernel, "init pass", "setup");
    const TriadBody triad{a.data(), b.data(), c.data(), triad_scalar};
    parallel_for(element_count, threads, triad);
    record(kernel, "warm-up pass", "warmup");
    for (std::int32_t rep = 0; rep < reps; ++rep) parallel_for(element_count, threads, triad);
    record(kernel, "timed passes", "timed");
    sink = a[element_count / 2];
  }
  record(kernel, "release", "setup");
}

// Starting and joining the workers lies inside every pass already; measured
// apart with an empty body so that its share of a pass is visible.
void thread_start_pieces(std::int32_t threads, std::int32_t reps) {
  const auto empty = [](std::uint64_t, std::uint64_t) {};
  constexpr int trials = 200;
  const std::int64_t begin = monotonic_ns();
  for (int i = 0; i < trials; ++i) parallel_for(stream_elements, threads, empty);
  const double per_call = static_cast<double>(monotonic_ns() - begin) / 1e9 / trials;
  // The init pass, the warm-up pass and every timed pass fork and join once.
  pieces.push_back(Piece{"stream " + std::to_string(threads) + "T",
                         "thread start and join (inside the passes)", "included",
                         per_call * (2 + reps)});
}

// Returns the simplex checksum, which compare.py holds the plain C one against.
double simplex_pieces(std::uint64_t iterations) {
  const std::string kernel = "simplex";
  double checksum = 0.0;
  start();
  {
    // Sized up front, so build_simplex_instance only overwrites memory that is
    // already resident and its time is the generation alone.
    SimplexStorage storage;
    allocate_simplex_storage(storage);
    record(kernel, "allocate and zero-fill", "first_touch");
    SimplexState state = build_simplex_instance(storage);
    record(kernel, "instance build", "setup");
    warm_up_simplex(state, simplex_warmup_iterations);
    record(kernel, "warm-up iterations", "warmup");
    for (std::uint64_t i = 0; i < iterations; ++i) simplex_iteration(state);
    record(kernel, "timed iterations", "timed");
    checksum = state.checksum;
  }
  record(kernel, "release", "setup");
  return checksum;
}

void print_json(double total_seconds, double simplex_checksum) {
  std::printf("{\"pieces\":[");
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    std::printf("%s{\"kernel\":\"%s\",\"piece\":\"%s\",\"kind\":\"%s\",\"seconds\":%.6f}",
                i == 0 ? "" : ",", p.kernel.c_str(), p.name.c_str(), p.kind, p.seconds);
  }
  std::printf("],\"total_seconds\":%.6f,\"simplex_checksum\":%.17g}\n", total_seconds,
              simplex_checksum);
}

// A count of the schedule made smaller, but never below one.
std::uint64_t divided(std::uint64_t count, std::uint64_t divisor) {
  return std::max<std::uint64_t>(1, count / divisor);
}

}  // namespace
}  // namespace talvorin

int main(int argc, char** argv) {
  using namespace talvorin;
  const auto option = number_option(argc, argv, "--divide-by", 1);
  if (!option) {
    std::fprintf(stderr, "usage: run_cost [--divide-by N], N a whole number from 1\n");
    return 2;
  }
  const std::uint64_t divisor = *option;
  const std::int64_t begin = monotonic_ns();
  start();
  const SystemInfo info = probe_system();
  record("process", "probe", "setup");

  for (const ChaseSize& chase : {l2_chase, gather_8mb_chase, dram_chase}) {
    latency_pieces(divided(chase.element_count, divisor), divided(chase.steps, divisor));
  }
  const std::uint64_t elements = divided(stream_elements, divisor);
  stream_pieces(elements, 1, stream_single_thread_passes);
  for (const std::int32_t threads : sweep_thread_counts(info.logical_cpus)) {
    stream_pieces(elements, threads, stream_sweep_passes);
  }
  const double simplex_checksum = simplex_pieces(divided(simplex_timed_iterations, divisor));

  const double total_seconds = static_cast<double>(monotonic_ns() - begin) / 1e9;

  for (const std::int32_t threads : sweep_thread_counts(info.logical_cpus)) {
    thread_start_pieces(threads, stream_sweep_passes);
  }
  print_json(total_seconds, simplex_checksum);
  return 0;
}
