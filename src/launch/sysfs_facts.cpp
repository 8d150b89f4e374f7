#include "launch/sysfs_facts.hpp"

#include <span>
#include <string>

#include "common/read_file.hpp"
#include "launch/smbios.hpp"

namespace talvorin {

namespace {

// SMBIOS tables are a few kilobytes and a profile name one word; a longer file
// is refused rather than read in part.
constexpr std::size_t dmi_table_limit = 1 << 20;
constexpr std::size_t profile_file_limit = 4096;

Fact<std::string> file_fact(const std::filesystem::path& path, std::size_t limit) {
  BoundedRead read = read_file_bounded(path, limit);
  return {std::move(read.content), std::move(read.why_not)};
}

Fact<std::string> power_plan_from(const std::filesystem::path& path) {
  const Fact<std::string> text = file_fact(path, profile_file_limit);
  if (!text.value) return text;
  std::optional<std::string> plan = power_plan_from_profile(*text.value);
  if (!plan) return {std::nullopt, "no profile name in " + path.string()};
  return {std::move(plan), {}};
}

Fact<std::int32_t> memory_mts_from(const std::filesystem::path& path) {
  const Fact<std::string> table = file_fact(path, dmi_table_limit);
  if (!table.value) return {std::nullopt, table.why_not};
  const std::string& bytes = *table.value;
  return memory_clock_fact(
      slowest_memory_speed(std::as_bytes(std::span(bytes.data(), bytes.size()))), path.string());
}

}  // namespace

LaunchFacts facts_from_sysfs(const std::filesystem::path& sysfs_root) {
  LaunchFacts facts;
  facts.vbs.why_not = "only Windows has it";
  facts.power_plan = power_plan_from(sysfs_root / "firmware/acpi/platform_profile");
  facts.memory_mts = memory_mts_from(sysfs_root / "firmware/dmi/tables/DMI");
  return facts;
}

}  // namespace talvorin
