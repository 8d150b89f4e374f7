#include "membench/stream.hpp"

#include <stdexcept>
#include <vector>

#include "common/clock.hpp"
#include "membench/parallel_for.hpp"
#include "membench/triad_loop.hpp"

namespace talvorin {

void StreamInitBody::operator()(std::uint64_t lo, std::uint64_t hi) const {
  for (std::uint64_t i = lo; i < hi; ++i) {
    a[i] = 0.0;
    b[i] = static_cast<double>(i & 1023) * 0.0001 + 1.0;
    c[i] = static_cast<double>((std::uint64_t{3} * i) & 1023) * 0.0001 + 2.0;
  }
}

namespace {
// Restrict-qualified parameters tell the compiler the arrays do not overlap,
// so the loop becomes packed loads, multiplies, adds and stores with no
// aliasing check in front of it.
void triad_range(double* __restrict a, const double* __restrict b, const double* __restrict c,
                 double scalar, std::uint64_t lo, std::uint64_t hi) {
  for (std::uint64_t i = lo; i < hi; ++i) a[i] = c[i] * scalar + b[i];
}

TriadLoop widest_available_triad_loop() {
  const TriadLoop wide = wide_triad_loop();
  return wide != nullptr ? wide : triad_range;
}

// Picked once, before main, so that no pass pays for the choice.
const TriadLoop widest_triad_loop = widest_available_triad_loop();
}  // namespace

void TriadBody::operator()(std::uint64_t lo, std::uint64_t hi) const {
  widest_triad_loop(a, b, c, scalar, lo, hi);
}

StreamResult measure_stream(std::uint64_t element_count, std::int32_t threads, std::int32_t reps) {
  // The checksum reads a[0] and a[element_count - 1]; there are none to read.
  if (element_count == 0) {
    throw std::invalid_argument("measure_stream: element_count must be at least 1");
  }
  const std::int32_t effective_threads = threads > 1 ? threads : 1;
  std::vector<double> a(element_count);
  std::vector<double> b(element_count);
  std::vector<double> c(element_count);
  parallel_for(element_count, effective_threads, StreamInitBody{a.data(), b.data(), c.data()});

  const double scalar = triad_scalar;
  const TriadBody triad{a.data(), b.data(), c.data(), scalar};
  // One untimed pass first, so that no timed pass pays for a first run.
  parallel_for(element_count, effective_threads, triad);

  // Each interval spans the whole fork and join: starting and joining the
  // workers is part of what a pass costs.
  double best = 1e9;
  for (std::int32_t rep = 0; rep < reps; ++rep) {
    const std::int64_t t0 = monotonic_ns();
    parallel_for(element_count, effective_threads, triad);
    const std::int64_t t1 = monotonic_ns();
    const double seconds = static_cast<double>(t1 - t0) / 1e9;
    if (seconds < best) best = seconds;
  }

  const double gbs = static_cast<double>(element_count) * 3.0 * 8.0 / 1e9 / best;
  const double checksum = (a[element_count / 2] + a[0]) + a[element_count - 1];
  return StreamResult{gbs, best, checksum};
}

}  // namespace talvorin
