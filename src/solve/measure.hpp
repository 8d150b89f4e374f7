#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solve/solve_options.hpp"
#include "solve/solve_report.hpp"

namespace talvorin {

// A file to solve: a suite's instance or one named on the command line.
struct InstanceFile {
  std::string name;  // the suite's name, or the path as given
  std::string path;
  std::optional<double> expected;  // the optimum it must reach, when known
};

// Thrown when an ending signal came while an instance ran: the run stops.
struct Interrupted {};

// The files the options name, or the suite's. Throws std::runtime_error when
// the suite's folder cannot be found.
std::vector<InstanceFile> instance_files_for(const SolveOptions& options);

// Reads, checks and times one instance, with the library the options name
// (`copies` at once) or their command given as `script`; every failure of
// the instance comes back in its figures. Throws Interrupted.
InstanceFigures measure_instance(const InstanceFile& instance, const std::string& script,
                                 const SolveOptions& options, std::int32_t copies,
                                 const std::string& solver_label);

// The start-up cost of a command timed whole: the best of --repeat runs of
// an empty one, measured the same way.
double command_start_s(const SolveOptions& options);

}  // namespace talvorin
