#include "launch/sysfs_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "launch/smbios.hpp"

namespace talvorin {

namespace {

// SMBIOS tables are a few kilobytes; the cap only keeps a strange file from
// taking the benchmark's memory.
constexpr std::size_t dmi_table_limit = 1 << 20;
constexpr std::size_t profile_file_limit = 4096;

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string reason(const std::filesystem::path& path, int error) {
  if (error == ENOENT || error == ENOTDIR) return "no " + path.string();
  if (error == EACCES || error == EPERM) return path.string() + " is readable by root only";
  return path.string() + ": " + std::strerror(error);
}

// The file's first `limit` bytes, or why it could not be read. sysfs files
// state no true size, so they are read to their end. Only a regular file is
// read, and opening never blocks: a FIFO or a device put where a sysfs file
// belongs would otherwise stop the launcher for good.
Fact<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return {std::nullopt, reason(path, errno)};
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return {std::nullopt, reason(path, errno)};
  if (!S_ISREG(status.st_mode)) return {std::nullopt, path.string() + " is not a regular file"};

  std::string content;
  char buffer[4096];
  while (content.size() < limit) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {std::nullopt, reason(path, errno)};
    if (got == 0) break;
    content.append(buffer, std::min(static_cast<std::size_t>(got), limit - content.size()));
  }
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
  return memory_clock_fact(
      slowest_memory_speed(std::as_bytes(std::span(bytes.data(), bytes.size()))), path.string());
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
