#include "driver/notes.hpp"

#include <algorithm>
#include <cmath>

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

namespace {

// A new note of `kind`, its text begun.
std::string& add_note(std::vector<Disturbance>& found, const DisturbanceKind& kind) {
  return found.emplace_back(&kind, std::string("talvorin: note: ") + kind.note_start).note;
}

}  // namespace

std::vector<Disturbance> find_disturbances(std::int32_t logical_cpus, const RunResult& peak,
                                           const RunContext& context) {
  std::vector<Disturbance> found;
  const UsableProcessors& usable = context.processors;
  if (usable.count > 0 && usable.count < logical_cpus) {
    append_format(add_note(found, affinity_disturbance),
                  " %d of %d logical processors (%s); the bandwidth figure is theirs, not the "
                  "machine's",
                  static_cast<int>(usable.count), static_cast<int>(logical_cpus),
                  usable.restricted_by);
  }
  const std::int32_t processors = usable.count > 0 ? usable.count : logical_cpus;
  if (context.quota && context.quota->processors < processors) {
    const double quota = context.quota->processors;
    append_format(add_note(found, quota_disturbance), " %.3g processor%s (%s) applies; %s", quota,
                  quota == 1 ? "" : "s", context.quota->source,
                  quota < 1 ? "every figure is throttled and low"
                            : "the bandwidth figure is throttled, not the machine's");
  }
  const LowestShare lowest = lowest_cpu_share(peak);
  if (lowest.share < busy_kernel_share_below) {
    std::string& note = add_note(found, busy_disturbance);
    append_format(note, ": %s had a processor for %.0f %% of its wall time",
                  single_thread_kernels[lowest.kernel], lowest.share * 100);
    if (context.load_average) {
      append_format(note, ", load average %.2f", *context.load_average);
    }
    note += "; the figures are low";
  }
  return found;
}

std::optional<std::string> runs_spread_note(std::span<const RunResult> runs) {
  std::vector<double> scores;
  for (const RunResult& run : runs) {
    if (!std::isfinite(run.score)) return std::nullopt;
    scores.push_back(run.score);
  }
  if (scores.size() < 2) return std::nullopt;
  std::sort(scores.begin(), scores.end());
  const std::size_t middle = scores.size() / 2;
  const double median =
      scores.size() % 2 == 1 ? scores[middle] : (scores[middle - 1] + scores[middle]) / 2;
  if (!(median > 0)) return std::nullopt;
  const double spread = (scores.back() - scores.front()) / median;
  if (spread <= runs_score_band) return std::nullopt;
  std::string note;
  append_format(note,
                "talvorin: note: the %u runs' scores spread over %.0f %% of their median "
                "(%.1f to %.1f), more than the %.0f %% that runs of one quiet machine differ by; "
                "the conditions changed while it ran, so run again when nothing else runs and "
                "judge the machine by several invocations",
                static_cast<unsigned>(scores.size()), spread * 100, scores.front(), scores.back(),
                runs_score_band * 100);
  return note;
}

}  // namespace talvorin
