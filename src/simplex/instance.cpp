#include "simplex/instance.hpp"

#include <cstddef>

#include "common/clock.hpp"
#include "common/xorshift.hpp"
#include "simplex/iteration.hpp"

namespace talvorin {

void allocate_simplex_storage(SimplexStorage& storage) {
  constexpr std::size_t nonzeros = std::size_t{instance_cols} * instance_col_nnz;
  storage.row_index.assign(nonzeros, 0);
  storage.values.assign(nonzeros, 0.0);
  storage.dual.assign(instance_rows, 0.0);
  storage.primal.assign(instance_rows, 0.0);
  storage.alpha.assign(instance_rows, 0.0);
  storage.cost.assign(instance_cols, 0.0);
  storage.basis_head.assign(instance_rows, 0);
}

SimplexState build_simplex_instance(SimplexStorage& storage) {
  allocate_simplex_storage(storage);

  // One stream for the whole matrix: a row draw and a value draw per entry,
  // signs alternating down each column.
  std::uint64_t x = 0x517CC1B727220A95ULL;
  for (std::uint32_t j = 0; j < instance_cols; ++j) {
    for (std::uint32_t k = 0; k < instance_col_nnz; ++k) {
      const std::size_t p = std::size_t{j} * instance_col_nnz + k;
      storage.row_index[p] = static_cast<std::uint32_t>((next_xorshift64star(x) >> 32) & 0xFFFF);
      const std::uint64_t b = (next_xorshift64star(x) >> 32) & 0xFF;
      const double v = static_cast<double>(b) * 0.005 + 0.5;
      storage.values[p] = k % 2 == 0 ? v : -v;
    }
    storage.cost[j] = static_cast<double>(j & 0x1FF) * 0.001 + 1.0;
  }

  for (std::uint32_t i = 0; i < instance_rows; ++i) {
    storage.dual[i] = static_cast<double>(i & 0x7F) * 0.001 + 0.25;
    storage.primal[i] = static_cast<double>(i & 0x3F) * 0.1 + 10.0;
    storage.basis_head[i] = (3 * i) & (instance_cols - 1);
  }

  SimplexState state;
  state.cursor = 7;
  state.num_cols = instance_cols;
  state.col_nnz = instance_col_nnz;
  state.cost = storage.cost.data();
  state.values = storage.values.data();
  state.dual = storage.dual.data();
  state.row_index = storage.row_index.data();
  state.alpha = storage.alpha.data();
  state.primal = storage.primal.data();
  state.basis_head = storage.basis_head.data();
  state.checksum = 0.0;
  return state;
}

void warm_up_simplex(SimplexState& state, std::uint64_t iterations) {
  for (std::uint64_t i = 0; i < iterations; ++i) simplex_iteration(state);
}

SimplexResult measure_simplex(std::uint64_t warmup_iterations, std::uint64_t iterations) {
  SimplexStorage storage;
  SimplexState state = build_simplex_instance(storage);
  warm_up_simplex(state, warmup_iterations);

  const std::int64_t t0 = monotonic_ns();
  for (std::uint64_t i = 0; i < iterations; ++i) simplex_iteration(state);
  const std::int64_t t1 = monotonic_ns();

  const double seconds = static_cast<double>(t1 - t0) / 1e9;
  return SimplexResult{
      static_cast<double>(iterations) / 1000.0 / seconds,
      seconds,
      state.checksum,
  };
}

}  // namespace talvorin
