#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "support/captured_output.hpp"

// What a console report or JSON line must show, beyond its format.
struct Expected {
  std::int32_t runs = 1;
  bool is_vm = false;
  // The warnings that the launcher's facts cause, in order; the measured
  // ones are derived from the report's own figures.
  std::vector<std::string> launcher_warnings;
  // The notes on ignored arguments, which stderr must begin with, in order.
  std::vector<std::string> ignored_argument_notes;
};

inline const std::string busy_note_prefix = "talvorin: note: the machine was busy: ";
// Whether `line` is the note that several runs' scores spread wide, which a
// shared machine's neighbours may cause as they may a busy note.
inline bool is_runs_spread_note(const std::string& line) {
  return line.starts_with("talvorin: note: the ") &&
         line.find(" runs' scores spread over ") != std::string::npos;
}
inline const std::string warning_prefix = "talvorin: warning: ";

// Whether /proc/cpuinfo's flags say the processor reports a hypervisor.
bool cpu_reports_hypervisor();

// Checks a finished run's stdout line by line against the console format, and
// its figures by the program's own scoring rules, thread sweep and bars and
// against each other (sub-scores, composite, tier, warnings); stderr may hold
// only the expected notes on ignored arguments, a busy note and a note on the
// runs' spread, and the exit status is 0.
void check_console_report(const Finished& run, const Expected& expected);

// The same for the JSON line: one line, the members in the order of the product's table, parsed
// with a real parser, "disturbed" naming busy exactly when stderr has a busy
// note, and the warnings on stderr.
void check_json_line(const Finished& run, const Expected& expected);
