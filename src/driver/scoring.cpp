#include "driver/scoring.hpp"

#include <algorithm>
#include <cmath>

namespace talvorin {

double composite_score(double gather_score, double simplex_score, double stream_score) {
  return std::pow(std::max(1.0, gather_score), gather_weight) *
         std::pow(std::max(1.0, simplex_score), simplex_weight) *
         std::pow(std::max(1.0, stream_score), stream_weight);
}

const char* tier_for_score(double score) {
  for (const TierFloor& tier : tier_floors) {
    if (score >= tier.floor) return tier.tier;
  }
  return lowest_tier;
}

void score_run(RunResult& run) {
  run.simplex_score = run.simplex.kips / simplex_reference_kips * 100;
  run.gather_score = run.gather_8mb.mlups / gather_reference_mlups * 100;
  run.stream_score = run.stream_mt.gbs / stream_reference_gbs * 100;
  run.score = composite_score(run.gather_score, run.simplex_score, run.stream_score);
}

}  // namespace talvorin
