#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "solve/solve_options.hpp"

namespace talvorin {

// One instance of a shipped suite: its file is `<name>.mps.gz` in the
// suite's folder, and `optimum` is the optimal objective its source
// publishes. The sizes are the model's as CLP reads it (rows without the
// objective row); with the name they tell a user's copy of the file.
struct SuiteInstance {
  std::string_view name;
  double optimum;
  std::int32_t rows;
  std::int32_t columns;
  std::int64_t nonzeros;
};

// A suite's instances, from the smallest to the largest.
std::span<const SuiteInstance> suite_instances(SuiteName suite);

// The folder name of a suite's files: "netlib" or "kennington".
std::string_view suite_folder_name(SuiteName suite);

// The folder of a suite's files: beside the program in a build tree
// (`netlib`, `kennington`), or where the install puts them relative to it
// (`../share/talvorin/netlib`, ...); empty when neither holds the suite's
// first file or the system cannot say where the program is.
std::string suite_folder(SuiteName suite);

// The published optimum of the shipped instance that a file is a copy of:
// its name, less the folders and its .mps and .gz endings, is the
// instance's (in any case), and the model read from it has the instance's
// rows, columns and nonzeros. None for any other file.
std::optional<double> known_optimum(std::string_view path, std::int32_t rows, std::int32_t columns,
                                    std::int64_t nonzeros);

}  // namespace talvorin
