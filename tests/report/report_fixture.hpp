#pragma once

#include "common/results.hpp"
#include "probe/probe.hpp"
#include "report/report.hpp"

namespace talvorin {

// A plausible two-processor virtual machine and its peak run, shared by the
// report tests.
inline SystemInfo fixture_system() {
  SystemInfo info;
  info.cpu = "Intel(R) Xeon(R) Platinum 8370C CPU @ 2.80GHz";
  info.logical_cpus = 2;
  info.mem_gb = 23.4;
  info.is_vm = true;
  return info;
}

inline RunResult fixture_peak() {
  RunResult r;
  r.l2 = {4.21, 237.5, 1.0};
  r.gather_8mb = {12.34, 81.04, 2.0};
  r.dram = {95.67, 10.45, 3.0};
  r.stream_1t = {11.96, 0.0251, 21.25};
  r.stream_mt = {14.52, 0.0207, 21.25};
  r.stream_best_threads = 2;
  r.simplex = {612.3, 0.1307, 21250.1};
  r.simplex_score = 122.46;
  r.gather_score = 135.0666;
  r.stream_score = 29.04;
  r.score = 88.77;
  return r;
}

// The fixture machine and run, reported as the best of one run.
inline Report fixture_report() {
  return Report{fixture_system(), fixture_peak(), "C", 88.77, 88.77, 1, {}, {}};
}

}  // namespace talvorin
