#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/results.hpp"
#include "probe/probe.hpp"

namespace talvorin {

// Everything a report shows: the machine, the best run, the range over all
// runs, the warnings, which the console report prints on its warning line
// and JSON mode on stderr (the JSON line carries none), and the kinds of
// disturbance that the notes name, which only the JSON line carries.
struct Report {
  SystemInfo system;
  RunResult peak;
  std::string tier;
  double score_min = 0.0;
  double score_max = 0.0;
  std::int32_t runs = 1;
  std::vector<std::string> warnings;
  std::vector<std::string> disturbed;  // "affinity", "quota", "busy", in the notes' order
};

}  // namespace talvorin
