#pragma once

#include <cstdint>
#include <vector>

#include "common/results.hpp"
#include "simplex/simplex_state.hpp"

namespace talvorin {

// Dimensions of the fixed LP instance.
inline constexpr std::uint32_t instance_rows = 65536;
inline constexpr std::uint32_t instance_cols = 131072;
inline constexpr std::uint32_t instance_col_nnz = 8;

// Owns the instance's arrays. Members are declared in the order the arrays
// are created, so they are released in reverse, also when an allocation
// part-way through throws.
struct SimplexStorage {
  std::vector<std::uint32_t> row_index;
  std::vector<double> values;
  std::vector<double> dual;
  std::vector<double> primal;
  std::vector<double> alpha;
  std::vector<double> cost;
  std::vector<std::uint32_t> basis_head;
};

// Sizes every array of `storage` for the instance, zero-filled, in the order
// of the members.
void allocate_simplex_storage(SimplexStorage& storage);

// Allocates (allocate_simplex_storage) and fills the instance into `storage`
// and returns the fresh state over it.
SimplexState build_simplex_instance(SimplexStorage& storage);

// `iterations` untimed iterations, as measure_simplex runs before its clock
// starts.
void warm_up_simplex(SimplexState& state, std::uint64_t iterations);

// Builds the fixed synthetic LP instance, runs `warmup_iterations` untimed
// iterations and then `iterations` timed ones.
SimplexResult measure_simplex(std::uint64_t warmup_iterations, std::uint64_t iterations);

}  // namespace talvorin
