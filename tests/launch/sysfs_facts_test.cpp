#include "launch/sysfs_facts.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "launch/detached.hpp"
#include "support/smbios_fixtures.hpp"
#include "support/temporary_file_tree.hpp"

namespace {

using namespace smbios_fixture;

MemoryDevice module(std::uint16_t configured) {
  MemoryDevice device;
  device.configured_speed = configured;
  return device;
}

}  // namespace

TEST(FactsFromSysfs, BothFilesPresent) {
  const TemporaryFileTree root(
      {{"firmware/acpi/platform_profile", "balanced\n"},
       {"firmware/dmi/tables/DMI", bios_information() + memory_device(module(3200)) +
                                       memory_device(module(2133)) + end_of_table()}});
  const talvorin::LaunchFacts facts = talvorin::facts_from_sysfs(root.path());
  EXPECT_EQ(facts.power_plan.value, "Balanced");
  EXPECT_EQ(facts.memory_mts.value, 2133);
  EXPECT_FALSE(facts.vbs.value);
  EXPECT_EQ(facts.vbs.why_not, "only Windows has it");
}

TEST(FactsFromSysfs, WhatIsMissingAndWhy) {
  const TemporaryFileTree missing({});
  const talvorin::LaunchFacts none = talvorin::facts_from_sysfs(missing.path());
  EXPECT_FALSE(none.power_plan.value);
  EXPECT_EQ(none.power_plan.why_not,
            "no " + (missing.path() / "firmware/acpi/platform_profile").string());
  EXPECT_FALSE(none.memory_mts.value);
  EXPECT_EQ(none.memory_mts.why_not, "no " + (missing.path() / "firmware/dmi/tables/DMI").string());

  const TemporaryFileTree useless(
      {{"firmware/acpi/platform_profile", "\n"},
       {"firmware/dmi/tables/DMI", bios_information() + end_of_table()}});
  const talvorin::LaunchFacts empty = talvorin::facts_from_sysfs(useless.path());
  EXPECT_FALSE(empty.power_plan.value);
  EXPECT_EQ(empty.power_plan.why_not,
            "no profile name in " + (useless.path() / "firmware/acpi/platform_profile").string());
  EXPECT_FALSE(empty.memory_mts.value);
  EXPECT_EQ(empty.memory_mts.why_not,
            "no memory speed in " + (useless.path() / "firmware/dmi/tables/DMI").string());
}

TEST(FactsFromSysfs, ImplausibleMemorySpeedIsNotPassed) {
  MemoryDevice placeholder;
  placeholder.configured_speed = 0xFFFF;
  placeholder.extended_configured_speed = 0x7FFF'FFFF;
  const TemporaryFileTree root(
      {{"firmware/dmi/tables/DMI",
        bios_information() + memory_device(placeholder) + end_of_table()}});
  const talvorin::LaunchFacts facts = talvorin::facts_from_sysfs(root.path());
  EXPECT_FALSE(facts.memory_mts.value);
  EXPECT_EQ(facts.memory_mts.why_not, "implausible memory speed 2147483647 MT/s in " +
                                          (root.path() / "firmware/dmi/tables/DMI").string());
}

// A FIFO where the files belong has no writer: opening or reading it the
// ordinary way would wait for one forever. The launcher must pass over it.
TEST(FactsFromSysfs, AFifoDoesNotBlock) {
  const TemporaryFileTree root({});
  for (const char* name : {"firmware/acpi/platform_profile", "firmware/dmi/tables/DMI"}) {
    const std::filesystem::path fifo = root.path() / name;
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  // On a thread of its own, so that a launcher that blocks fails this test
  // instead of hanging it.
  auto gathered =
      talvorin::run_detached([path = root.path()] { return talvorin::facts_from_sysfs(path); });
  ASSERT_EQ(gathered.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "reading a FIFO blocked";
  const talvorin::LaunchFacts facts = gathered.get();
  EXPECT_FALSE(facts.power_plan.value);
  EXPECT_EQ(facts.power_plan.why_not,
            (root.path() / "firmware/acpi/platform_profile").string() + " is not a regular file");
  EXPECT_FALSE(facts.memory_mts.value);
  EXPECT_EQ(facts.memory_mts.why_not,
            (root.path() / "firmware/dmi/tables/DMI").string() + " is not a regular file");
}
