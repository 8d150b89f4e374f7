#pragma once

#include <span>
#include <string>
#include <string_view>

namespace talvorin {

// One instance of the default suite: its file is `<name>.mps.gz` in the
// suite's folder, and `optimum` is the optimal objective that netlib's
// lp/data/readme publishes for it.
struct SuiteInstance {
  std::string_view name;
  double optimum;
};

// The default suite, from the smallest instance to the largest.
std::span<const SuiteInstance> default_suite();

// The folder of the suite's files: beside the program in a build tree
// (`netlib`), or where the install puts them relative to it
// (`../share/talvorin/netlib`); empty when neither holds the first file or
// the system cannot say where the program is.
std::string default_suite_folder();

}  // namespace talvorin
