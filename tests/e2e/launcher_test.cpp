#include "launch/launcher.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "launch/sysfs_facts.hpp"
#include "support/read_all.hpp"
#include "support/smbios_fixtures.hpp"
#include "support/temporary_file_tree.hpp"

namespace {

std::string line_starting_with(const std::string& text, const std::string& start) {
  const std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return {};
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

}  // namespace

// A whole benchmark run (several seconds, a few hundred MB) in this process,
// with a Linux machine's files standing in under a fixture root.
TEST(Launcher, FixtureFactsReachTheWarningLine) {
  using namespace smbios_fixture;
  MemoryDevice slow;
  slow.configured_speed = 2133;
  const TemporaryFileTree root(
      {{"firmware/acpi/platform_profile", "balanced\n"},
       {"firmware/dmi/tables/DMI", bios_information() + memory_device(slow) + end_of_table()}});

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status =
      talvorin::run_benchmark_with(talvorin::facts_from_sysfs(root.path()), {}, out, err);
  const std::string report = read_all(out);
  const std::string messages = read_all(err);
  std::fclose(out);
  std::fclose(err);

  EXPECT_EQ(status, 0);
  // A shared machine's neighbours may add a busy note after the launcher's line.
  const std::string launcher_line =
      "talvorin-launch: passing --power=Balanced --ram-mhz=2133; not learned: VBS state "
      "(only Windows has it)\n";
  EXPECT_TRUE(messages.starts_with(launcher_line)) << messages;
  const std::string rest = messages.substr(std::min(messages.size(), launcher_line.size()));
  EXPECT_TRUE(rest.empty() || rest.starts_with("talvorin: note: the machine was busy: ")) << rest;
  // The measured warnings that may follow depend on this machine.
  const std::string warnings = line_starting_with(report, "Warn  : ");
  EXPECT_TRUE(warnings.starts_with("Warn  : Balanced power plan ; Low RAM clock (2133 MHz)"))
      << report;
}
