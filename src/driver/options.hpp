#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/given_facts.hpp"
#include "probe/probe.hpp"

namespace talvorin {

struct Options {
  bool json = false;
  std::int32_t runs = 1;  // always within 1 to 10
  GivenFacts given;
};

// Classic decimal text-to-integer conversion: leading white space, an optional
// sign, digits up to the first non-digit; no digits give 0, and values beyond
// the 32-bit range saturate instead of overflowing.
std::int32_t parse_leading_int_saturating(std::string_view text);

// At most 10 runs; 0, negative and digit-less values give one run.
std::int32_t run_count_from(std::int32_t requested);

// Reads the arguments after the program's path, left to right; unknown ones
// are ignored, and the last of a repeated one wins.
Options read_command_line(std::span<const char* const> args);

// Writes the given facts into the probe's record and clears is_vm when vbs
// is 2 and CPUID could not tell the partition (vm_by_cpuid_alone): the only
// change to the record after the probe.
void apply_given_facts(const GivenFacts& given, SystemInfo& info);

}  // namespace talvorin
