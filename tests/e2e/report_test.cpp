#include <string>

#include <gtest/gtest.h>

#include "report_checks.hpp"
#include "subprocess.hpp"

// Each test starts the real program once (a full benchmark run of several
// seconds) and checks everything that one run's output can show.

TEST(ConsoleReport, DefaultRunOnThisMachine) {
  Expected expected;
  expected.is_vm = cpu_reports_hypervisor();
  check_console_report(run_talvorin(ProcessSpec{}), expected);
}

TEST(ConsoleReport, LauncherFactsAndAConsumedJsonOption) {
  // "--json" is the value of "--runs" here: one run, and the console report.
  ProcessSpec spec;
  spec.args = {"--runs", "--json", "--vbs=2", "--power=\xE5\xB9\xB3\xE8\xA1\xA1", "--ram-mhz=2400"};
  Expected expected;
  // --vbs=2 leaves the mark of a guest that CPUID recognises, and
  // every hypervisor a Linux test machine runs under names its partition.
  expected.is_vm = cpu_reports_hypervisor();
  expected.launcher_warnings = {"Windows VBS=2", "Balanced power plan", "Low RAM clock (2400 MHz)"};
  check_console_report(run_talvorin(spec), expected);
}

TEST(JsonLine, DefaultRunOnThisMachine) {
  ProcessSpec spec;
  spec.args = {"--json"};
  Expected expected;
  expected.is_vm = cpu_reports_hypervisor();
  check_json_line(run_talvorin(spec), expected);
}

TEST(JsonLine, TwoRunsAmongIgnoredAndMalformedArguments) {
  ProcessSpec spec;
  spec.args = {"--runs=99999999999999999999",
               "",
               "\xFF\xFE\x80",
               "--JSON",
               "--jsonx",
               "-json",
               "--runs4",
               "--power=" + std::string(100'000, 'B'),
               "--ram-mhz=-99999999999999999999",
               "--vbs=1",
               "--json",
               "--runs",
               "2"};
  Expected expected;
  expected.runs = 2;
  expected.is_vm = cpu_reports_hypervisor();
  for (const std::string ignored :
       {"", "\\xFF\\xFE\\x80", "--JSON", "--jsonx", "-json", "--runs4"}) {
    expected.ignored_argument_notes.push_back("talvorin: note: ignored \"" + ignored +
                                              "\", which matches no option; talvorin --help "
                                              "lists them");
  }
  check_json_line(run_talvorin(spec), expected);
}
