#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/run_schedule.hpp"
#include "membench/stream.hpp"

namespace talvorin {
namespace {

// One call of the triad body over the whole range on the calling thread; the
// arg is element_count. At stream_elements it is the single-thread pass of a
// run; at 2,048 the arrays sit in L1 and the figure is the loop's code.
void triad_body(benchmark::State& bench) {
  const auto element_count = static_cast<std::uint64_t>(bench.range(0));
  std::vector<double> a(element_count);
  std::vector<double> b(element_count);
  std::vector<double> c(element_count);
  StreamInitBody{a.data(), b.data(), c.data()}(0, element_count);
  const TriadBody triad{a.data(), b.data(), c.data(), triad_scalar};
  triad(0, element_count);
  for (auto _ : bench) {
    triad(0, element_count);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(a[element_count / 2]);
  // 24 bytes per element, the STREAM count the program reports.
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(element_count) * 24);
}
// Wall-clock time, as the program itself measures.
BENCHMARK(triad_body)->Arg(2'048)->Arg(static_cast<std::int64_t>(stream_elements))->UseRealTime();

}  // namespace
}  // namespace talvorin
