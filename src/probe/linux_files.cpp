#include "probe/linux_files.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "common/read_file.hpp"
#include "common/text.hpp"
#include "probe/arm_parts.hpp"

namespace talvorin {

namespace {

// Far above any kernel's CPU limit; a larger number means the text is not a
// CPU list, and a range up to it would only waste memory.
constexpr int cpu_number_limit = 1 << 16;

std::optional<int> parse_number(std::string_view text) {
  const std::optional<int> value = parse_whole_number<int>(text);
  return value && *value >= 0 ? value : std::nullopt;
}

std::filesystem::path cpu_directory(const std::filesystem::path& sysfs_root, int cpu) {
  return sysfs_root / "devices/system/cpu" / ("cpu" + std::to_string(cpu));
}

std::vector<int> read_cpu_list(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_file_bounded(path, kernel_file_limit).content;
  return text ? parse_cpu_list(*text) : std::vector<int>{};
}

// The lowest hardware thread of the core that cpu belongs to, so that sibling
// threads share one key; cpu itself when the kernel does not say.
int core_key(const std::filesystem::path& sysfs_root, int cpu) {
  const std::vector<int> siblings =
      read_cpu_list(cpu_directory(sysfs_root, cpu) / "topology/thread_siblings_list");
  return siblings.empty() ? cpu : *std::min_element(siblings.begin(), siblings.end());
}

std::int32_t count_cores(const std::filesystem::path& sysfs_root, const std::vector<int>& cpus) {
  std::set<int> cores;
  for (const int cpu : cpus) cores.insert(core_key(sysfs_root, cpu));
  return static_cast<std::int32_t>(cores.size());
}

CoreSplit both_kinds_or_none(std::int32_t performance, std::int32_t efficiency) {
  if (performance > 0 && efficiency > 0) return {performance, efficiency};
  return {};
}

// Firmware gives cores of one design slightly different capacities (718 and
// 731, or 997, 1017 and 1024, on one machine), so the kinds are told apart by
// the widest step between neighbouring capacities, and only a step of more
// than 15 % counts. Cores above it are performance cores: on three-tier
// designs the prime and big cores together, the little ones below.
CoreSplit split_at_widest_step(const std::map<int, int>& capacity_of_core) {
  std::map<int, std::int32_t> cores_of_capacity;
  for (const auto& [core, capacity] : capacity_of_core) ++cores_of_capacity[capacity];
  std::int64_t step_low = 0;
  std::int64_t step_high = 0;
  std::int32_t below_step = 0;
  std::int32_t counted = 0;
  for (auto it = cores_of_capacity.begin(); it != cores_of_capacity.end(); ++it) {
    counted += it->second;
    const auto next = std::next(it);
    if (next == cores_of_capacity.end()) break;
    const std::int64_t low = it->first;
    const std::int64_t high = next->first;
    // high / low > step_high / step_low, in integers; a first step always wins.
    if (below_step == 0 || high * step_low > step_high * low) {
      step_low = low;
      step_high = high;
      below_step = counted;
    }
  }
  if (below_step == 0 || step_high * 100 <= step_low * 115) return {};
  return {counted - below_step, below_step};
}

CoreSplit split_by_capacity(const std::filesystem::path& sysfs_root) {
  std::map<int, int> capacity_of_core;
  for (const int cpu : read_cpu_list(sysfs_root / "devices/system/cpu/online")) {
    const std::optional<std::string> text =
        read_file_bounded(cpu_directory(sysfs_root, cpu) / "cpu_capacity", kernel_file_limit)
            .content;
    const std::optional<int> capacity = text ? parse_number(trim_blanks(*text)) : std::nullopt;
    if (!capacity) return {};
    capacity_of_core.emplace(core_key(sysfs_root, cpu), *capacity);
  }
  return split_at_widest_step(capacity_of_core);
}

}  // namespace

std::vector<int> parse_cpu_list(std::string_view text) {
  const std::string list = trim_blanks(text);
  std::vector<int> cpus;
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t dash = item.find('-');
    const std::optional<int> first = parse_number(item.substr(0, dash));
    const std::optional<int> last =
        dash == std::string_view::npos ? first : parse_number(item.substr(dash + 1));
    if (!first || !last || *first > *last || *last >= cpu_number_limit) return {};
    for (int cpu = *first; cpu <= *last; ++cpu) cpus.push_back(cpu);
  }
  return cpus;
}

CoreSplit hybrid_cores_from_sysfs(const std::filesystem::path& sysfs_root) {
  const std::optional<std::string> performance_cpus =
      read_file_bounded(sysfs_root / "devices/cpu_core/cpus", kernel_file_limit).content;
  const std::optional<std::string> efficiency_cpus =
      read_file_bounded(sysfs_root / "devices/cpu_atom/cpus", kernel_file_limit).content;
  if (performance_cpus && efficiency_cpus) {
    return both_kinds_or_none(count_cores(sysfs_root, parse_cpu_list(*performance_cpus)),
                              count_cores(sysfs_root, parse_cpu_list(*efficiency_cpus)));
  }
  return split_by_capacity(sysfs_root);
}

std::string model_name_from_cpuinfo(std::string_view cpuinfo) {
  constexpr std::string_view key = "model name";
  while (!cpuinfo.empty()) {
    const std::size_t line_end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, line_end);
    cpuinfo =
        line_end == std::string_view::npos ? std::string_view() : cpuinfo.substr(line_end + 1);
    if (!line.starts_with(key)) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find_first_not_of(" \t", key.size()) != colon)
      continue;
    return trim_blanks(line.substr(colon + 1));
  }
  return {};
}

std::string soc_name_from_sysfs(const std::filesystem::path& sysfs_root) {
  for (const char* file : {"machine", "family"}) {
    const std::optional<std::string> text =
        read_file_bounded(sysfs_root / "devices/soc0" / file, kernel_file_limit).content;
    const std::string name = text ? trim_blanks(*text) : std::string();
    if (!name.empty() && !name.starts_with("jep106:")) return name;
  }
  return {};
}

std::string linux_processor_name(std::string_view cpuinfo, std::string_view soc) {
  std::string name = arm_processor_name(cpuinfo);
  if (name.empty()) name = model_name_from_cpuinfo(cpuinfo);
  if (soc.empty()) return name;
  if (name.empty()) return std::string(soc);
  return name + " (" + std::string(soc) + ")";
}

}  // namespace talvorin
