#include "launch/sysfs_facts.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "smbios_fixtures.hpp"
#include "sysfs_root.hpp"

namespace {

using namespace smbios_fixture;

MemoryDevice module(std::uint16_t configured) {
  MemoryDevice device;
  device.configured_speed = configured;
  return device;
}

}  // namespace

TEST(FactsFromSysfs, BothFilesPresent) {
  const SysfsRoot root(
      {{"firmware/acpi/platform_profile", "balanced\n"},
       {"firmware/dmi/tables/DMI", bios_information() + memory_device(module(3200)) +
                                       memory_device(module(2133)) + end_of_table()}});
  const talvorin::LaunchFacts facts = talvorin::facts_from_sysfs(root.path());
  EXPECT_EQ(facts.power_plan.value, "Balanced");
  EXPECT_EQ(facts.ram_mhz.value, 2133);
  EXPECT_FALSE(facts.vbs.value);
  EXPECT_EQ(facts.vbs.why_not, "only Windows has it");
}

TEST(FactsFromSysfs, WhatIsMissingAndWhy) {
  const SysfsRoot missing({});
  const talvorin::LaunchFacts none = talvorin::facts_from_sysfs(missing.path());
  EXPECT_FALSE(none.power_plan.value);
  EXPECT_EQ(none.power_plan.why_not,
            "no " + (missing.path() / "firmware/acpi/platform_profile").string());
  EXPECT_FALSE(none.ram_mhz.value);
  EXPECT_EQ(none.ram_mhz.why_not, "no " + (missing.path() / "firmware/dmi/tables/DMI").string());

  const SysfsRoot useless({{"firmware/acpi/platform_profile", "\n"},
                           {"firmware/dmi/tables/DMI", bios_information() + end_of_table()}});
  const talvorin::LaunchFacts empty = talvorin::facts_from_sysfs(useless.path());
  EXPECT_FALSE(empty.power_plan.value);
  EXPECT_EQ(empty.power_plan.why_not,
            "no profile name in " + (useless.path() / "firmware/acpi/platform_profile").string());
  EXPECT_FALSE(empty.ram_mhz.value);
  EXPECT_EQ(empty.ram_mhz.why_not,
            "no memory speed in " + (useless.path() / "firmware/dmi/tables/DMI").string());
}
