#include "launch/launcher.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch/sysfs_facts.hpp"
#include "support/captured_output.hpp"
#include "support/smbios_fixtures.hpp"
#include "support/temporary_file_tree.hpp"

// A whole benchmark run (several seconds, a few hundred MB) in this process,
// with a Linux machine's files standing in under a fixture root.
TEST(Launcher, FixtureFactsReachTheWarningLine) {
  using namespace smbios_fixture;
  MemoryDevice slow;
  slow.configured_speed = 2133;
  const TemporaryFileTree root(
      {{"firmware/acpi/platform_profile", "balanced\n"},
       {"firmware/dmi/tables/DMI", bios_information() + memory_device(slow) + end_of_table()}});

  const CapturedOutput run = capture_output([&root](std::FILE* out, std::FILE* err) {
    return talvorin::run_benchmark_with(talvorin::facts_from_sysfs(root.path()), {}, out, err);
  });
  const std::string& report = run.out;
  const std::string& messages = run.err;

  EXPECT_EQ(run.status, 0);
  // A shared machine's neighbours may add a busy note after the launcher's line.
  const std::string launcher_line =
      "talvorin-launch: passing --power=Balanced --ram-mhz=2133; not learned: VBS state "
      "(only Windows has it)\n";
  EXPECT_TRUE(messages.starts_with(launcher_line)) << messages;
  const std::string rest = messages.substr(std::min(messages.size(), launcher_line.size()));
  EXPECT_TRUE(rest.empty() || rest.starts_with("talvorin: note: the machine was busy: ")) << rest;
  // The measured warnings that may follow depend on this machine.
  const std::vector<std::string> warnings = lines_starting_with(report, "Warn  : ");
  ASSERT_EQ(warnings.size(), 1u) << report;
  EXPECT_TRUE(warnings[0].starts_with("Warn  : Balanced power plan ; Low RAM clock (2133 MHz)"))
      << report;
}
