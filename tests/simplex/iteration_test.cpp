#include "simplex/iteration.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

// A hand-made instance small enough to trace each iteration by hand.
struct SmallLp {
  std::uint32_t col_nnz = 3;
  std::vector<double> cost;
  std::vector<double> values;
  std::vector<std::uint32_t> row_index;
  std::vector<double> dual;
  std::vector<double> primal;
  std::vector<std::uint32_t> basis_head;
  std::vector<double> alpha = std::vector<double>(8, 0.0);
};

SimplexState state_over(SmallLp& lp, std::uint32_t cursor) {
  SimplexState state;
  state.cursor = cursor;
  state.num_cols = static_cast<std::uint32_t>(lp.cost.size());
  state.col_nnz = lp.col_nnz;
  state.cost = lp.cost.data();
  state.values = lp.values.data();
  state.dual = lp.dual.data();
  state.row_index = lp.row_index.data();
  state.alpha = lp.alpha.data();
  state.primal = lp.primal.data();
  state.basis_head = lp.basis_head.data();
  return state;
}

double decayed(double dual, double shift, int times) {
  for (int i = 0; i < times; ++i) dual = dual * 0.999 + shift;
  return dual;
}

// Four columns over eight rows. Column 0 enters; row 0 and row 3 both lead
// to column 1, so passes 2 to 4 all add column 1 and rows 0 and 3 are listed
// four and six times.
SmallLp traced_lp() {
  SmallLp lp;
  lp.cost = {2.0, 1.0, 1.0, 0.75};
  lp.row_index = {0, 1, 2, 0, 3, 3, 4, 5, 6, 5, 6, 7};
  lp.values = {1.0, -0.3, -1.0, -4.0, 2.0, 2.0, 1.0, 1.0, 1.0, -1.0, -1.0, -1.0};
  lp.dual = std::vector<double>(8, 0.25);
  lp.primal = {0.2, 0.04, 99.8, std::numeric_limits<double>::quiet_NaN(), 10.0, 10.0, 10.0, 10.0};
  lp.basis_head = {1, 2, 3, 1, 0, 0, 0, 0};
  return lp;
}

}  // namespace

TEST(SimplexIteration, RatioTestSeesRunningSumsAndRepeatedRowsUpdateTwice) {
  SmallLp lp = traced_lp();
  SimplexState state = state_over(lp, 0);
  simplex_iteration(state);

  // Column 0 prices highest. Row 0 runs 1.0, 0.0, -1.0, -2.0: only its first
  // running sum passes, with ratio 0.2; row 3's NaN ratios never win.
  const double best = ((2.0 - 0.25 * 1.0) - 0.25 * -0.3) - 0.25 * -1.0;
  const double theta = 0.2;
  const double shift = (best * 0.01) * 0.001;
  EXPECT_EQ(lp.basis_head, (std::vector<std::uint32_t>{0, 2, 3, 1, 0, 0, 0, 0}));
  // Column 1 leaves the basis, and the cursor it maps to is 0.
  EXPECT_EQ(state.cursor, 0u);
  EXPECT_EQ(state.checksum, best * 1e-6 + theta);
  EXPECT_EQ(lp.cost, (std::vector<double>{2.0 * 0.5 + theta * 0.001, 1.0, 1.0, 0.75}));

  // Rows 1 and 2 land exactly on 0.1 and 100, row 3 on NaN: all restart.
  ASSERT_EQ(0.04 - theta * -0.3, 0.1);
  ASSERT_EQ(99.8 - theta * -1.0, 100.0);
  EXPECT_EQ(lp.primal,
            (std::vector<double>{0.2 - theta * -2.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0}));
  EXPECT_EQ(lp.dual, (std::vector<double>{decayed(0.25, shift, 4), decayed(0.25, shift, 1),
                                          decayed(0.25, shift, 1), decayed(0.25, shift, 6), 0.25,
                                          0.25, 0.25, 0.25}));
  EXPECT_EQ(lp.alpha, std::vector<double>(8, 0.0));
  EXPECT_EQ(std::vector<std::uint32_t>(state.touched, state.touched + 12),
            (std::vector<std::uint32_t>{0, 1, 2, 0, 3, 3, 0, 3, 3, 0, 3, 3}));
}

TEST(SimplexIteration, NoPositiveEntryStepsByTheMinimumAndReplacesRowZero) {
  SmallLp lp = traced_lp();
  for (double& v : lp.values) v = v > 0.0 ? -v : v;
  lp.cost[2] = 5.0;
  SimplexState state = state_over(lp, 0);
  simplex_iteration(state);

  // Column 2 enters; every running sum is negative.
  const double theta = 0.01;
  EXPECT_EQ(lp.basis_head[0], 2u);
  EXPECT_EQ(state.cursor, 0u);
  EXPECT_EQ(state.checksum, (((5.0 - 0.25 * -1.0) - 0.25 * -1.0) - 0.25 * -1.0) * 1e-6 + theta);
  EXPECT_EQ(lp.cost[2], 5.0 * 0.5 + theta * 0.001);
  EXPECT_EQ(lp.alpha, std::vector<double>(8, 0.0));
}

TEST(SimplexIteration, PricingKeepsTheEarliestBestAndIgnoresNaN) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> cost;
    std::uint32_t cursor;
    std::uint32_t entering;
    double best;
  };
  // Every column holds +1, -1, -1 in rows 0, 1, 2, so its reduced cost is its
  // cost + 0.25 and row 0 always leaves; 2053 mod 4 = 1 prices the columns
  // from the cursor on in turn.
  const Case cases[] = {
      {{1.0, 3.0, 2.0, 3.0}, 0, 1, 3.25},          {{1.0, 3.0, 2.0, 3.0}, 2, 3, 3.25},
      {{1.0, nan, 2.0, 0.0}, 0, 2, 2.25},          {{nan, nan, nan, nan}, 3, 3, -1e30},
      {{-1e30, -1e30, -1e30, -1e30}, 1, 1, -1e30},
  };
  for (const Case& c : cases) {
    SmallLp lp;
    lp.cost = c.cost;
    lp.row_index = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    lp.values = {1.0, -1.0, -1.0, 1.0, -1.0, -1.0, 1.0, -1.0, -1.0, 1.0, -1.0, -1.0};
    lp.dual = std::vector<double>(8, 0.25);
    lp.primal = std::vector<double>(8, 10.0);
    lp.basis_head = std::vector<std::uint32_t>(8, 0);
    SimplexState state = state_over(lp, c.cursor);
    simplex_iteration(state);
    EXPECT_EQ(lp.basis_head[0], c.entering) << "cursor " << c.cursor;
    EXPECT_EQ(state.checksum, c.best * 1e-6 + 0.25) << "cursor " << c.cursor;
  }
}

}  // namespace talvorin
