#include "simplex/instance.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_schedule.hpp"
#include "simplex/iteration.hpp"

namespace talvorin {

namespace {

bool all_zero(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
}

std::vector<std::uint32_t> rows_of(const SimplexStorage& lp, std::uint32_t column) {
  const auto first = lp.row_index.begin() + std::ptrdiff_t{column} * instance_col_nnz;
  return {first, first + instance_col_nnz};
}

// Rows where `before` and `after` differ.
std::set<std::uint32_t> changed_rows(const std::vector<double>& before,
                                     const std::vector<double>& after) {
  std::set<std::uint32_t> rows;
  for (std::uint32_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) rows.insert(i);
  }
  return rows;
}

// The one row whose basic column changed, with the column that entered.
struct BasisChange {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

BasisChange basis_change(const std::vector<std::uint32_t>& before,
                         const std::vector<std::uint32_t>& after) {
  BasisChange change;
  int changes = 0;
  for (std::uint32_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      change = {i, after[i]};
      ++changes;
    }
  }
  EXPECT_EQ(changes, 1);
  return change;
}

class FreshInstance : public ::testing::Test {
 protected:
  SimplexStorage lp;
  SimplexState state = build_simplex_instance(lp);
};

}  // namespace

TEST_F(FreshInstance, ColumnsHoldTheGeneratedRowsAndValues) {
  struct Column {
    std::uint32_t j;
    std::uint32_t rows[8];
    int bytes[8];
  };
  const Column columns[] = {
      {0,
       {56538, 27447, 22730, 11039, 15306, 58924, 7578, 56651},
       {57, 23, 247, 193, 181, 26, 67, 7}},
      {1,
       {37067, 44927, 4023, 39199, 40092, 831, 53792, 36386},
       {253, 30, 78, 96, 55, 45, 238, 223}},
      {131071,
       {52552, 35112, 45139, 10850, 48937, 9409, 33019, 21493},
       {9, 203, 183, 222, 138, 103, 152, 177}},
  };
  for (const Column& c : columns) {
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::size_t p = std::size_t{c.j} * 8 + k;
      const double magnitude = c.bytes[k] * 0.005 + 0.5;
      EXPECT_EQ(lp.row_index[p], c.rows[k]) << "column " << c.j << " entry " << k;
      EXPECT_EQ(lp.values[p], k % 2 == 0 ? magnitude : -magnitude)
          << "column " << c.j << " entry " << k;
    }
  }
  EXPECT_NEAR(lp.values[0], 0.785, 5e-16);
  EXPECT_NEAR(lp.values[5], -0.63, 5e-16);
}

TEST_F(FreshInstance, VectorsFollowTheirFormulas) {
  EXPECT_EQ(state.cursor, 7u);
  EXPECT_EQ(state.num_cols, 131072u);
  EXPECT_EQ(state.col_nnz, 8u);
  EXPECT_EQ(state.checksum, 0.0);
  EXPECT_DOUBLE_EQ(lp.cost[511], 1.511);
  EXPECT_EQ(lp.cost[512], 1.0);
  EXPECT_DOUBLE_EQ(lp.dual[127], 0.377);
  EXPECT_EQ(lp.dual[128], 0.25);
  EXPECT_DOUBLE_EQ(lp.primal[63], 16.3);
  EXPECT_EQ(lp.primal[64], 10.0);
  EXPECT_EQ(lp.basis_head[1], 3u);
  EXPECT_EQ(lp.basis_head[43691], 1u);
  EXPECT_EQ(lp.basis_head[65535], 65533u);
  EXPECT_TRUE(all_zero(lp.alpha));
}

TEST_F(FreshInstance, EveryRowIsUsedAndFiftyColumnsRepeatARow) {
  std::vector<bool> used(instance_rows, false);
  int columns_with_repeat = 0;
  for (std::uint32_t j = 0; j < instance_cols; ++j) {
    std::vector<std::uint32_t> rows = rows_of(lp, j);
    for (std::uint32_t r : rows) used[r] = true;
    std::sort(rows.begin(), rows.end());
    if (std::adjacent_find(rows.begin(), rows.end()) != rows.end()) ++columns_with_repeat;
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
  EXPECT_EQ(columns_with_repeat, 50);
}

TEST_F(FreshInstance, FirstTwoCallsFollowTheKnownPath) {
  // Column 8219 enters; the chain runs through entries 0, 1 and 2.
  const std::uint32_t q2 = lp.basis_head[lp.row_index[8219 * 8 + 0]];
  const std::uint32_t q3 = lp.basis_head[lp.row_index[std::size_t{q2} * 8 + 1]];
  const std::uint32_t q4 = lp.basis_head[lp.row_index[std::size_t{q3} * 8 + 2]];
  EXPECT_EQ(q2, 17704u);
  EXPECT_EQ(q3, 96777u);
  EXPECT_EQ(q4, 69171u);
  std::set<std::uint32_t> touched;
  for (std::uint32_t column : {8219u, q2, q3, q4}) {
    for (std::uint32_t r : rows_of(lp, column)) touched.insert(r);
  }
  EXPECT_EQ(lp.basis_head[40031], 120093u);

  const std::vector<double> dual = lp.dual;
  const std::vector<double> primal = lp.primal;
  const std::vector<std::uint32_t> basis_head = lp.basis_head;
  const double cost = lp.cost[8219];
  simplex_iteration(state);

  const BasisChange first = basis_change(basis_head, lp.basis_head);
  EXPECT_EQ(first.row, 40031u);
  EXPECT_EQ(first.column, 8219u);
  EXPECT_EQ(state.cursor, 87000u);
  EXPECT_EQ(state.checksum, 0.250001882225);
  EXPECT_EQ(lp.cost[8219], cost * 0.5 + 0.25 * 0.001);
  EXPECT_EQ(changed_rows(dual, lp.dual), touched);
  const std::set<std::uint32_t> primal_rows = changed_rows(primal, lp.primal);
  EXPECT_TRUE(
      std::includes(touched.begin(), touched.end(), primal_rows.begin(), primal_rows.end()));
  EXPECT_TRUE(all_zero(lp.alpha));

  const std::vector<std::uint32_t> basis_head_2 = lp.basis_head;
  simplex_iteration(state);
  EXPECT_EQ(basis_change(basis_head_2, lp.basis_head).column, 29836u);
  EXPECT_EQ(state.cursor, 42063u);
  EXPECT_EQ(state.checksum, 0.50000368883);
  EXPECT_TRUE(all_zero(lp.alpha));
}

TEST_F(FreshInstance, SmallPrimalValuesShortenTheStepAndReset) {
  for (std::uint32_t i = 0; i < instance_rows; ++i) {
    lp.primal[i] = 0.05 + static_cast<double>(i % 7) * 0.01;
  }
  const std::vector<double> primal = lp.primal;
  const double cost = lp.cost[8219];
  simplex_iteration(state);

  const double theta = 0.0821917808219178;
  EXPECT_EQ(lp.basis_head[49592], 8219u);
  EXPECT_EQ(state.checksum, 1.882225 * 1e-6 + theta);
  EXPECT_EQ(lp.cost[8219], cost * 0.5 + theta * 0.001);
  // The leaving row steps to zero; rows that fall to 0.1 or below restart at
  // 10.0, and only rows that rose stay below the cap.
  EXPECT_EQ(lp.primal[49592], 10.0);
  int reset = 0;
  for (std::uint32_t r : changed_rows(primal, lp.primal)) {
    if (lp.primal[r] == 10.0) {
      ++reset;
    } else {
      EXPECT_GT(lp.primal[r], 0.1) << "row " << r;
      EXPECT_GT(lp.primal[r], primal[r]) << "row " << r;
    }
  }
  EXPECT_GT(reset, 1);
  EXPECT_TRUE(all_zero(lp.alpha));
}

TEST_F(FreshInstance, AllNegativeValuesStepByTheMinimumAndReplaceRowZero) {
  for (double& v : lp.values) v = v > 0.0 ? -v : v;
  const std::vector<std::uint32_t> basis_head = lp.basis_head;
  const std::vector<double> cost = lp.cost;
  simplex_iteration(state);

  const BasisChange change = basis_change(basis_head, lp.basis_head);
  EXPECT_EQ(change.row, 0u);
  EXPECT_EQ(lp.cost[change.column], cost[change.column] * 0.5 + 0.01 * 0.001);
  // Column 0 leaves row 0.
  EXPECT_EQ(basis_head[0], 0u);
  EXPECT_EQ(state.cursor, 62303u);
  EXPECT_TRUE(all_zero(lp.alpha));
}

TEST_F(FreshInstance, WarmUpEndsOnTheKnownChecksum) {
  for (int i = 0; i < 5000; ++i) simplex_iteration(state);
  EXPECT_EQ(state.checksum, 1250.0100558788388);
  EXPECT_EQ(state.cursor, 31039u);
  EXPECT_TRUE(all_zero(lp.alpha));
}

TEST(MeasureSimplex, WithoutTimedIterationsReturnsTheWarmUpChecksum) {
  EXPECT_EQ(measure_simplex(simplex_warmup_iterations, 0).checksum, 1250.0100558788388);
}

TEST(MeasureSimplex, FullRunChecksumAndRate) {
  const SimplexResult r = measure_simplex(simplex_warmup_iterations, simplex_timed_iterations);
  EXPECT_EQ(r.checksum, 21250.126351180414);
  EXPECT_GT(r.seconds, 0.0);
  EXPECT_NEAR(r.kips * r.seconds * 1000.0, 80000.0, 1e-6);
}

}  // namespace talvorin
