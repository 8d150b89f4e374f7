#pragma once

#include <cstdint>

namespace talvorin {

// The simplex kernel's whole working state. The arrays belong to whoever
// built the state; the kernel only reads and writes through these pointers.
// Row vectors (dual, alpha, primal, basis_head) have one entry per row; the
// row count is not stored, every row_index entry must simply be below it.
struct SimplexState {
  std::uint32_t cursor = 0;    // first column of the pricing window
  std::uint32_t num_cols = 0;  // a power of two: num_cols - 1 wraps column numbers
  std::uint32_t col_nnz = 0;   // entries per column, 3 to 8
  double* cost = nullptr;
  const double* values = nullptr;  // column j at j * col_nnz ... j * col_nnz + col_nnz - 1
  double* dual = nullptr;
  const std::uint32_t* row_index = nullptr;  // parallel to values
  double* alpha = nullptr;                   // all zero between calls
  std::uint32_t touched[32] = {};            // rows written into alpha, repeats included
  double* primal = nullptr;
  std::uint32_t* basis_head = nullptr;
  double checksum = 0.0;
};

}  // namespace talvorin
