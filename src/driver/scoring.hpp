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

// Weighted geometric mean of the sub-scores, each counted as at least 1.
double composite_score(double gather_score, double simplex_score, double stream_score);

// "S", "A", "B", "C" or "D"; a score that is not a number is "D".
const char* tier_for_score(double score);

// Fills the run's three sub-scores from its headline figures, then the
// composite score.
void score_run(RunResult& run);

}  // namespace talvorin
