#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/core_split.hpp"

namespace talvorin {

// The most of a /proc or /sys file the probe reads: /proc/cpuinfo takes about
// 2 KB per logical processor, sysfs files one line.
inline constexpr std::size_t kernel_file_limit = 16 * 1024 * 1024;

// A kernel CPU list such as "0-3,8,10-11"; empty when the text is not one.
std::vector<int> parse_cpu_list(std::string_view text);

// Performance and efficiency cores from the sysfs tree under sysfs_root (the
// directory mounted at /sys): the hybrid PMUs cpu_core and cpu_atom where the
// kernel has them, otherwise per-CPU cpu_capacity split at the widest step of
// more than 15 % between neighbouring capacities, the cores above it counting
// as performance. Hardware threads of one core count once. Both 0 on a
// processor with one kind of core or when the files are missing.
CoreSplit hybrid_cores_from_sysfs(const std::filesystem::path& sysfs_root);

// The first "model name" value of /proc/cpuinfo text; empty when it has none,
// as on most ARM64 kernels.
std::string model_name_from_cpuinfo(std::string_view cpuinfo);

// The system-on-chip's name from the soc0 device under sysfs_root: its
// "machine" ("SC8280XP"), else its "family" ("Snapdragon"). Empty when the
// kernel has neither, or gives only a JEP106 manufacturer code
// ("jep106:0426"), as the firmware's SoC ID interface does.
std::string soc_name_from_sysfs(const std::filesystem::path& sysfs_root);

// The processor's name on Linux: the ARM core designs where cpuinfo lists
// them, else its "model name", followed by the SoC's name in parentheses when
// the kernel gives one. Empty when none of them is known.
std::string linux_processor_name(std::string_view cpuinfo, std::string_view soc);

}  // namespace talvorin
