#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solve/linear_program.hpp"

namespace talvorin {

// What a solve kept apart in a child process sends back to the program: the
// model's size and each solve's outcome (one, or a single copy's and then
// each of the copies at once).
struct SolvedModel {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::int64_t nonzeros = 0;
  std::vector<SolveOutcome> outcomes;
};

SolvedModel solved_model_of(const LinearProgram& program, std::vector<SolveOutcome> outcomes);

// The record as bytes and back. Parent and child are the same program, so
// the bytes are the records' own; a status is cut at 119 bytes. Decoding
// throws std::runtime_error when the bytes are not one whole record, as
// when the child ended before it wrote all of it.
std::string encode_solved_model(const SolvedModel& solved);
SolvedModel decode_solved_model(std::string_view bytes);

// The status of the first solve without an optimum, or "optimal".
std::string first_failure(const SolvedModel& solved);

}  // namespace talvorin
