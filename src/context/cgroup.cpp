#include "context/cgroup.hpp"

#include <algorithm>
#include <charconv>

#include "common/read_file.hpp"
#include "common/text.hpp"

namespace talvorin {

namespace {

// Cgroup files hold one short line; /proc/self/mountinfo grows with the
// mounts, a few hundred bytes each. Anything longer is not what it claims.
constexpr std::size_t small_file_limit = 64 * 1024;
constexpr std::size_t mountinfo_limit = 4 * 1024 * 1024;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  text = without_blanks(text);
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string unescape_octal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '\\' && i + 3 < text.size() &&
                        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    text.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                    [](char c) { return c >= '0' && c <= '7'; });
    if (!escape) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                    (text[i + 3] - '0')));
    i += 3;
  }
  return out;
}

bool has_token(std::string_view list, std::string_view token) {
  const std::vector<std::string_view> tokens = split(list, ',');
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

std::optional<std::string> read_small(const std::filesystem::path& path) {
  return read_file_bounded(path, small_file_limit).content;
}

std::optional<std::uint64_t> read_count(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_small(path);
  return text ? parse_count(*text) : std::nullopt;
}

// A "key value" line of memory.stat; 0 when the key is missing, since the
// figure only ever makes the headroom larger.
std::uint64_t stat_value(const std::filesystem::path& stat_file, std::string_view key) {
  const std::optional<std::string> text = read_small(stat_file);
  if (!text) return 0;
  for (const std::string_view line : split(*text, '\n')) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || line.substr(0, blank) != key) continue;
    return parse_count(line.substr(blank + 1)).value_or(0);
  }
  return 0;
}

// What a limit leaves: limit - (usage - reclaimable), never below 0.
std::uint64_t headroom(std::uint64_t limit, std::uint64_t usage, std::uint64_t reclaimable) {
  const std::uint64_t in_use = usage - std::min(usage, reclaimable);
  return limit > in_use ? limit - in_use : 0;
}

std::optional<std::uint64_t> headroom_at(const std::filesystem::path& directory, bool unified) {
  if (unified) {
    const std::optional<std::uint64_t> limit = read_count(directory / "memory.max");
    const std::optional<std::uint64_t> usage = read_count(directory / "memory.current");
    if (!limit || !usage) return std::nullopt;  // "max", the root cgroup, or unreadable
    return headroom(*limit, *usage, stat_value(directory / "memory.stat", "inactive_file"));
  }
  const std::optional<std::uint64_t> limit = read_count(directory / "memory.limit_in_bytes");
  const std::optional<std::uint64_t> usage = read_count(directory / "memory.usage_in_bytes");
  if (!limit || !usage) return std::nullopt;
  return headroom(*limit, *usage, stat_value(directory / "memory.stat", "total_inactive_file"));
}

std::optional<double> quota_ratio(std::optional<std::uint64_t> quota,
                                  std::optional<std::uint64_t> period) {
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> quota_at(const std::filesystem::path& directory, bool unified) {
  if (unified) {
    const std::optional<std::string> text = read_small(directory / "cpu.max");
    if (!text) return std::nullopt;
    const std::vector<std::string_view> fields = split(without_blanks(*text), ' ');
    if (fields.size() != 2) return std::nullopt;  // "max 100000" parses as no quota too
    return quota_ratio(parse_count(fields[0]), parse_count(fields[1]));
  }
  // -1, no quota, does not parse as a count.
  return quota_ratio(read_count(directory / "cpu.cfs_quota_us"),
                     read_count(directory / "cpu.cfs_period_us"));
}

// The cgroup's directory under the mount: its path less the mounted root.
// A path outside the mounted root (another cgroup namespace) or one that
// climbs with ".." is not placed.
std::optional<std::filesystem::path> directory_under(const CgroupMount& mount,
                                                     std::string_view path) {
  std::string_view rest = path;
  if (mount.root != "/") {
    if (!rest.starts_with(mount.root)) return std::nullopt;
    rest.remove_prefix(mount.root.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
  }
  std::filesystem::path directory = mount.mount_point;
  for (const std::string_view part : split(rest, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    directory /= std::string(part);
  }
  return directory;
}

}  // namespace

std::vector<CgroupMembership> parse_proc_cgroup(std::string_view text) {
  std::vector<CgroupMembership> memberships;
  for (const std::string_view line : split(text, '\n')) {
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    memberships.push_back({std::string(line.substr(first + 1, second - first - 1)),
                           std::string(line.substr(second + 1))});
  }
  return memberships;
}

std::vector<CgroupMount> parse_cgroup_mounts(std::string_view mountinfo) {
  std::vector<CgroupMount> mounts;
  for (const std::string_view line : split(mountinfo, '\n')) {
    const std::vector<std::string_view> fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // Six fixed fields before the optional ones, three after the dash.
    if (dash - fields.begin() < 6 || fields.end() - dash < 4) continue;
    const std::string_view type = *(dash + 1);
    if (type != "cgroup" && type != "cgroup2") continue;
    mounts.push_back({unescape_octal(fields[3]), unescape_octal(fields[4]), type == "cgroup2",
                      std::string(*(dash + 3))});
  }
  return mounts;
}

CgroupPath cgroup_path(const std::filesystem::path& root, std::string_view v1_controller) {
  const std::optional<std::string> cgroup_text = read_small(root / "proc/self/cgroup");
  const std::optional<std::string> mountinfo =
      read_file_bounded(root / "proc/self/mountinfo", mountinfo_limit).content;
  if (!cgroup_text || !mountinfo) return {};
  const std::vector<CgroupMembership> memberships = parse_proc_cgroup(*cgroup_text);
  const std::vector<CgroupMount> mounts = parse_cgroup_mounts(*mountinfo);

  // A v1 hierarchy with the controller wins: on a hybrid system the v2
  // hierarchy then holds no controller.
  const CgroupMount* mount = nullptr;
  const CgroupMembership* membership = nullptr;
  for (const CgroupMount& m : mounts) {
    if (!m.unified && has_token(m.super_options, v1_controller)) mount = &m;
  }
  for (const CgroupMembership& g : memberships) {
    if (mount != nullptr && has_token(g.controllers, v1_controller)) membership = &g;
  }
  if (membership == nullptr) {
    mount = nullptr;
    for (const CgroupMount& m : mounts) {
      if (m.unified) mount = &m;
    }
    for (const CgroupMembership& g : memberships) {
      if (mount != nullptr && g.controllers.empty()) membership = &g;
    }
  }
  if (membership == nullptr) return {};

  const std::optional<std::filesystem::path> own = directory_under(*mount, membership->path);
  if (!own) return {};
  CgroupPath path{mount->unified, {}};
  const std::filesystem::path top = root / mount->mount_point.relative_path();
  std::filesystem::path directory = root / own->relative_path();
  while (true) {
    path.innermost_first.push_back(directory);
    if (directory == top || !directory.has_relative_path()) break;
    directory = directory.parent_path();
  }
  return path;
}

std::optional<std::uint64_t> cgroup_memory_headroom(const std::filesystem::path& root) {
  const CgroupPath path = cgroup_path(root, "memory");
  std::optional<std::uint64_t> least;
  for (const std::filesystem::path& directory : path.innermost_first) {
    const std::optional<std::uint64_t> room = headroom_at(directory, path.unified);
    if (room && (!least || *room < *least)) least = room;
  }
  return least;
}

std::optional<CpuQuota> cgroup_cpu_quota(const std::filesystem::path& root) {
  const CgroupPath path = cgroup_path(root, "cpu");
  std::optional<CpuQuota> tightest;
  for (const std::filesystem::path& directory : path.innermost_first) {
    const std::optional<double> processors = quota_at(directory, path.unified);
    if (processors && (!tightest || *processors < tightest->processors)) {
      tightest = CpuQuota{*processors, path.unified ? "cgroup cpu.max" : "cgroup cpu.cfs_quota_us"};
    }
  }
  return tightest;
}

}  // namespace talvorin
