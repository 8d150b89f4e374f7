#include "driver/scoring.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

TEST(CompositeScore, ReferencePointsAndClamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", composite_score(100, 100, 100));
  EXPECT_STREQ(text, "100.0");
  EXPECT_NEAR(composite_score(100, 100, 100), 100.0, 1e-12);
  EXPECT_EQ(composite_score(1, 1, 1), 1.0);
  EXPECT_EQ(composite_score(0.4, 0.0, -7), 1.0);
  // Weights 0.3 gather, 0.5 simplex, 0.2 bandwidth.
  EXPECT_NEAR(composite_score(1024, 1, 1), std::pow(1024.0, 0.3), 1e-9);
  EXPECT_NEAR(composite_score(1, 1024, 1), 32.0, 1e-9);
  EXPECT_NEAR(composite_score(1, 1, 1024), std::pow(1024.0, 0.2), 1e-9);
}

TEST(TierForScore, ThresholdsAreInclusive) {
  const std::pair<double, const char*> cases[] = {
      {1e9, "S"},
      {200, "S"},
      {199.99, "A"},
      {140, "A"},
      {139.9, "B"},
      {95, "B"},
      {94.99, "C"},
      {65, "C"},
      {64.999, "D"},
      {1, "D"},
      {-1, "D"},
      {std::nan(""), "D"},
      {std::numeric_limits<double>::infinity(), "S"},
  };
  for (const auto& [score, tier] : cases) {
    EXPECT_STREQ(tier_for_score(score), tier) << score;
  }
  // Prints as 200.0 but stays below the threshold.
  EXPECT_STREQ(tier_for_score(199.96), "A");
}

}  // namespace

}  // namespace talvorin
