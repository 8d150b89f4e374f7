#include "launch/sysfs_facts.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "launch/smbios.hpp"

namespace talvorin {

namespace {

// SMBIOS tables are a few kilobytes; the cap only keeps a strange file from
// taking the benchmark's memory.
constexpr std::size_t dmi_table_limit = 1 << 20;
constexpr std::size_t profile_file_limit = 4096;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's first `limit` bytes, or why it could not be read. sysfs files
// state no true size, so they are read to their end.
Fact<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {std::nullopt, "no " + path.string()};
    if (error == EACCES || error == EPERM)
      return {std::nullopt, path.string() + " is readable by root only"};
    return {std::nullopt, path.string() + ": " + std::strerror(error)};
  }
  std::string content;
  char buffer[4096];
  std::size_t got = 0;
  while (content.size() < limit && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    content.append(buffer, std::min(got, limit - content.size()));
  }
  if (std::ferror(file.get())) return {std::nullopt, path.string() + ": " + std::strerror(errno)};
  return {std::move(content), {}};
}

Fact<std::string> power_plan_from(const std::filesystem::path& path) {
  const Fact<std::string> text = read_file(path, profile_file_limit);
  if (!text.value) return text;
  std::optional<std::string> plan = power_plan_from_profile(*text.value);
  if (!plan) return {std::nullopt, "no profile name in " + path.string()};
  return {std::move(plan), {}};
}

Fact<std::int32_t> ram_mhz_from(const std::filesystem::path& path) {
  const Fact<std::string> table = read_file(path, dmi_table_limit);
  if (!table.value) return {std::nullopt, table.why_not};
  const std::string& bytes = *table.value;
  const std::int32_t speed =
      slowest_memory_speed(std::as_bytes(std::span(bytes.data(), bytes.size())));
  if (speed == 0) return {std::nullopt, "no memory speed in " + path.string()};
  return {speed, {}};
}

}  // namespace

LaunchFacts facts_from_sysfs(const std::filesystem::path& sysfs_root) {
  LaunchFacts facts;
  facts.vbs.why_not = "only Windows has it";
  facts.power_plan = power_plan_from(sysfs_root / "firmware/acpi/platform_profile");
  facts.ram_mhz = ram_mhz_from(sysfs_root / "firmware/dmi/tables/DMI");
  return facts;
}

}  // namespace talvorin
