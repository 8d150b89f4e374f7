// Prints, as one JSON object, the constants that talvorin-report and the
// documents state again, taken from the code that uses them, so that
// check_json_members.py and tests/report_tool/test_constants.py compare
// their copies with the product rather than with its source text.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/busy_limits.hpp"
#include "driver/notes.hpp"
#include "driver/scoring.hpp"
#include "report/json_line.hpp"
#include "report/warnings.hpp"

int main() {
  using nlohmann::ordered_json;
  ordered_json constants;
  for (const talvorin::TierFloor& tier : talvorin::tier_floors) {
    constants["tier_floors"].push_back({tier.tier, tier.floor});
  }
  constants["lowest_tier"] = talvorin::lowest_tier;
  constants["warnings"] = {
      {"low_memory_clock_mts", talvorin::low_memory_clock_mts},
      {"low_bandwidth_gbs", talvorin::low_bandwidth_gbs},
      {"high_gather_latency_ns", talvorin::high_gather_latency_ns},
  };
  constants["busy_share_below"] = {
      {"kernel", talvorin::busy_kernel_share_below},
      {"solve", talvorin::busy_solve_share_below},
  };
  constants["runs_score_band"] = talvorin::runs_score_band;
  for (const talvorin::DisturbanceKind* kind : talvorin::run_disturbance_kinds) {
    constants["disturbances"].push_back({{"kind", kind->name}, {"note_start", kind->note_start}});
  }
  for (const talvorin::JsonLineMember& member : talvorin::json_line_members()) {
    constants["json_members"].push_back(
        {{"name", member.name}, {"kind", talvorin::json_value_kind(member)}});
  }
  constants["json_format_version"] = talvorin::json_format_version;
  std::puts(constants.dump().c_str());
  return 0;
}
