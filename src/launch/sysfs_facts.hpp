#pragma once

#include <filesystem>

#include "launch/facts.hpp"

namespace talvorin {

// The facts Linux offers under sysfs_root (the directory mounted at /sys):
// the power plan from firmware/acpi/platform_profile and the memory clock
// from the SMBIOS table firmware/dmi/tables/DMI, which only root can read.
// Linux has no VBS state.
LaunchFacts facts_from_sysfs(const std::filesystem::path& sysfs_root);

}  // namespace talvorin
