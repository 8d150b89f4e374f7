#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.hpp"

namespace talvorin {

// Linux control groups as this process sees them. Every function takes the
// directory that stands for "/" (tests pass a fixture tree) and reads
// proc/self/cgroup, proc/self/mountinfo and the cgroup files below it. A file
// that is missing or unreadable means "no limit known" at that level.

// One line of /proc/self/cgroup: "4:memory:/a/b" or, for cgroup v2, "0::/a/b".
struct CgroupMembership {
  std::string controllers;  // comma-separated; empty for the v2 hierarchy
  std::string path;         // the cgroup, relative to its hierarchy's root
};

std::vector<CgroupMembership> parse_proc_cgroup(std::string_view text);

// One cgroup file system from /proc/self/mountinfo.
struct CgroupMount {
  std::string root;  // the cgroup mounted there, relative to its hierarchy's root
  std::filesystem::path mount_point;
  bool unified = false;       // cgroup2
  std::string super_options;  // v1: the controllers, e.g. "rw,cpu,cpuacct"
};

// The cgroup mounts that can be seen: one stacked under another at the same
// mount point, or under a file system laid over a directory above it, is left
// out.
std::vector<CgroupMount> parse_cgroup_mounts(std::string_view mountinfo);

// The directories of this process's cgroup in the v1 hierarchy that holds
// `v1_controller` or, without one, in the v2 hierarchy: the process's own
// cgroup first, then each parent up to the mounted one. Of several mounts of
// the hierarchy, the one that holds the process's cgroup and shows the most
// of its parents counts. Empty when none holds it: neither hierarchy is
// mounted (no /sys/fs/cgroup), or the cgroup lies outside every mounted part
// (a bind mount of another cgroup, a path above the cgroup namespace's root).
struct CgroupPath {
  bool unified = false;
  std::vector<std::filesystem::path> innermost_first;
};

CgroupPath cgroup_path(const std::filesystem::path& root, std::string_view v1_controller);

// The least memory left under any memory limit on the path: the limit less
// the usage, and less the inactive file cache that the kernel reclaims
// before it fails an allocation. The limits are memory.max and memory.high
// on v2; on v1 memory.limit_in_bytes, the memory-and-swap limit, and the
// hierarchical limits of memory.stat, which count the ancestors that a bind
// mount hides. Nothing when no limit is set or readable.
std::optional<std::uint64_t> cgroup_memory_headroom(const std::filesystem::path& root);

// The tightest CPU quota on the path, in processors (cpu.max, or
// cpu.cfs_quota_us over cpu.cfs_period_us). Nothing when none is set.
std::optional<CpuQuota> cgroup_cpu_quota(const std::filesystem::path& root);

}  // namespace talvorin
