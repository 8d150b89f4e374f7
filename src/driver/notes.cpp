#include "driver/notes.hpp"

#include <algorithm>

#include "context/load_average.hpp"
#include "context/os_context.hpp"
#include "report/text_format.hpp"

namespace talvorin {

RunContext read_run_context(std::int32_t logical_cpus) {
  return RunContext{os_context::usable_processors(logical_cpus), os_context::cpu_quota(),
                    os_context::load_average()};
}

LowestShare lowest_cpu_share(const RunResult& run) {
  LowestShare lowest{0, run.cpu_share[0]};
  for (std::size_t k = 1; k < run.cpu_share.size(); ++k) {
    if (run.cpu_share[k] < lowest.share) lowest = {k, run.cpu_share[k]};
  }
  return lowest;
}

std::vector<std::string> build_notes(std::int32_t logical_cpus, const RunResult& peak,
                                     const RunContext& context) {
  std::vector<std::string> notes;
  const UsableProcessors& usable = context.processors;
  if (usable.count > 0 && usable.count < logical_cpus) {
    std::string& note = notes.emplace_back();
    append_format(note,
                  "talvorin: note: this process may use %d of %d logical processors (%s); the "
                  "bandwidth figure is theirs, not the machine's",
                  static_cast<int>(usable.count), static_cast<int>(logical_cpus),
                  usable.restricted_by);
  }
  const std::int32_t processors = usable.count > 0 ? usable.count : logical_cpus;
  if (context.quota && context.quota->processors < processors) {
    const double quota = context.quota->processors;
    std::string& note = notes.emplace_back();
    append_format(note, "talvorin: note: a CPU quota of %.3g processor%s (%s) applies; %s", quota,
                  quota == 1 ? "" : "s", context.quota->source,
                  quota < 1 ? "every figure is throttled and low"
                            : "the bandwidth figure is throttled, not the machine's");
  }
  const LowestShare lowest = lowest_cpu_share(peak);
  if (lowest.share < busy_share_threshold) {
    std::string& note = notes.emplace_back();
    append_format(
        note,
        "talvorin: note: the machine was busy: %s had a processor for %.0f %% of its wall time",
        single_thread_kernels[lowest.kernel], lowest.share * 100);
    if (context.load_average) {
      append_format(note, ", load average %.2f", *context.load_average);
    }
    note += "; the figures are low";
  }
  return notes;
}

}  // namespace talvorin
