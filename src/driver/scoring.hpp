#pragma once

#include "common/results.hpp"

namespace talvorin {

// How a run's figures become scores.

// Reference figures: a machine that reaches one scores 100 on that sub-score.
inline constexpr double simplex_reference_kips = 500;  // thousand iterations per second
inline constexpr double gather_reference_mlups = 60;   // million 8 MB lookups per second
inline constexpr double stream_reference_gbs = 50;     // multi-thread triad bandwidth

// Exponents of the composite score's weighted geometric mean; they add up to 1.
inline constexpr double gather_weight = 0.3;
inline constexpr double simplex_weight = 0.5;
inline constexpr double stream_weight = 0.2;

// The tiers from the best down, each with the lowest score it takes; a score
// below every floor, or one that is not a number, is lowest_tier.
struct TierFloor {
  const char* tier;
  double floor;
};
inline constexpr TierFloor tier_floors[] = {{"S", 200}, {"A", 140}, {"B", 95}, {"C", 65}};
inline constexpr const char* lowest_tier = "D";

// Weighted geometric mean of the sub-scores, each counted as at least 1.
double composite_score(double gather_score, double simplex_score, double stream_score);

// The tier of `score` by tier_floors.
const char* tier_for_score(double score);

// Fills the run's three sub-scores from its headline figures, then the
// composite score.
void score_run(RunResult& run);

}  // namespace talvorin
