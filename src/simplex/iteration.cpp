#include "simplex/iteration.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace talvorin {

namespace {

// Columns priced per call, and the distance between two of them: 64 distinct
// columns as long as 63 strides stay below the column count.
constexpr std::uint32_t pricing_window = 64;
constexpr std::uint32_t pricing_stride = 2053;
// Pricing starts below any reduced cost the instance holds, and the ratio
// test above any ratio.
constexpr double no_candidate_cost = -1e30;
constexpr double no_ratio = 1e30;
// The ratio test takes only entries of the updated column above the pivot
// tolerance; a smallest ratio at or above the unbounded ratio means that no
// row limited the step.
constexpr double pivot_tolerance = 1e-6;
constexpr double unbounded_ratio = 1e20;
// The primal step: the smallest ratio, capped; the unbounded step when no row
// limited it.
constexpr double step_cap = 0.25;
constexpr double unbounded_step = 0.01;
// Each basic column joins the updated column at this weight.
constexpr double basic_column_weight = 0.25;
// Primal values leaving the band between the floor and the ceiling are reset.
constexpr double primal_floor = 0.1;
constexpr double primal_ceiling = 100.0;
constexpr double primal_reset = 10.0;
// Dual prices of the touched rows decay, then shift by the entering column's
// reduced cost scaled twice, in that order.
constexpr double dual_decay = 0.999;
constexpr double dual_shift_rate = 0.01;
constexpr double dual_shift_scale = 0.001;
// The entering column's cost is damped and moved by the step.
constexpr double cost_damping = 0.5;
constexpr double cost_step_gain = 0.001;
// The checksum's share of the reduced cost.
constexpr double checksum_cost_scale = 1e-6;
// The next pricing window starts at a column that the leaving column picks
// through a 32-bit linear congruential step.
constexpr std::uint32_t cursor_multiplier = 1664525u;
constexpr std::uint32_t cursor_increment = 1013904223u;
// Places in the list of touched rows: four columns of at most 8 entries.
constexpr std::int32_t touched_capacity =
    static_cast<std::int32_t>(std::extent_v<decltype(SimplexState::touched)>);

// ColNnz is the column length when it is known at compile time, 0 when it is
// read from the state. With the instance's 8 the column loops unroll
// completely, which keeps more of the scattered loads in flight; the
// arithmetic and its order are the same either way.
template <std::size_t ColNnz>
void iterate(SimplexState& state) {
  // Fields copied to locals: the stores into touched could otherwise alias the
  // 32-bit sizes and force them to be reloaded inside the loops.
  const std::uint32_t cursor = state.cursor;
  const std::uint32_t mask = state.num_cols - 1;
  const std::size_t nnz = ColNnz != 0 ? ColNnz : state.col_nnz;
  const double* const values = state.values;
  const std::uint32_t* const row_index = state.row_index;
  double* const cost = state.cost;
  double* const dual = state.dual;
  double* const alpha = state.alpha;
  double* const primal = state.primal;
  std::uint32_t* const basis_head = state.basis_head;
  std::uint32_t* const touched = state.touched;

  // Pricing: strict > keeps the earliest of equal reduced costs and never
  // lets a NaN win.
  double best = no_candidate_cost;
  std::uint32_t entering = cursor;
  for (std::uint32_t k = 0; k < pricing_window; ++k) {
    const std::uint32_t candidate = (cursor + pricing_stride * k) & mask;
    const std::size_t first = candidate * nnz;
    double reduced_cost = cost[candidate];
    for (std::size_t t = 0; t < nnz; ++t) {
      reduced_cost = reduced_cost - dual[row_index[first + t]] * values[first + t];
    }
    if (reduced_cost > best) {
      best = reduced_cost;
      entering = candidate;
    }
  }

  // The entering column plus a quarter of three basic columns, each found
  // through the row of one entry of the column before it.
  const std::uint32_t q2 = basis_head[row_index[entering * nnz + 0]];
  const std::uint32_t q3 = basis_head[row_index[q2 * nnz + 1]];
  const std::uint32_t q4 = basis_head[row_index[q3 * nnz + 2]];
  const std::uint32_t columns[4] = {entering, q2, q3, q4};
  // 1.0 * value is exact, so pass 1 adds the plain coefficient.
  const double weights[4] = {1.0, basic_column_weight, basic_column_weight, basic_column_weight};

  // The ratio test runs on each running sum as it is stored, not on the
  // finished column, so a row hit twice is tested twice.
  double ratio_min = no_ratio;
  std::uint32_t leaving = 0;
  std::int32_t count = 0;
  for (std::size_t pass = 0; pass < 4; ++pass) {
    const std::size_t first = columns[pass] * nnz;
    const double weight = weights[pass];
    for (std::size_t t = 0; t < nnz; ++t) {
      const std::uint32_t r = row_index[first + t];
      const double a = weight * values[first + t] + alpha[r];
      alpha[r] = a;
      if (count < touched_capacity) {
        touched[count] = r;
        ++count;
      }
      if (a > pivot_tolerance) {
        const double ratio = primal[r] / a;
        if (ratio < ratio_min) {
          ratio_min = ratio;
          leaving = r;
        }
      }
    }
  }

  double theta = unbounded_step;
  if (ratio_min < unbounded_ratio) theta = ratio_min <= step_cap ? ratio_min : step_cap;
  const double shift = (best * dual_shift_rate) * dual_shift_scale;

  // A row listed twice is updated twice: its alpha is already 0 the second
  // time, but its dual price is decayed and shifted again.
  for (std::int32_t m = 0; m < count; ++m) {
    const std::uint32_t r = touched[m];
    double v = primal[r] - theta * alpha[r];
    if (!(v > primal_floor && v < primal_ceiling)) v = primal_reset;
    primal[r] = v;
    dual[r] = dual[r] * dual_decay + shift;
    alpha[r] = 0.0;
  }

  // `leaving` is a row; the column basic in it leaves the basis.
  const std::uint32_t leaving_column = basis_head[leaving];
  basis_head[leaving] = entering;
  cost[entering] = cost[entering] * cost_damping + theta * cost_step_gain;
  state.cursor = (leaving_column * cursor_multiplier + cursor_increment) & mask;
  state.checksum = (best * checksum_cost_scale + theta) + state.checksum;
}

}  // namespace

void simplex_iteration(SimplexState& state) {
  if (state.col_nnz == 8) {
    iterate<8>(state);
  } else {
    iterate<0>(state);
  }
}

}  // namespace talvorin
