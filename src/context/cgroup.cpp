#include "context/cgroup.hpp"

#include <algorithm>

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
  return parse_whole_number<std::uint64_t>(without_blanks(text));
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

// The figure of a "key value" line of memory.stat; nothing when the key is
// missing or its value does not parse.
std::optional<std::uint64_t> stat_count(const std::optional<std::string>& stat,
                                        std::string_view key) {
  if (!stat) return std::nullopt;
  for (const std::string_view line : split(*stat, '\n')) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || line.substr(0, blank) != key) continue;
    return parse_count(line.substr(blank + 1));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> lower_of(std::optional<std::uint64_t> a,
                                      std::optional<std::uint64_t> b) {
  if (!a || !b) return a ? a : b;
  return std::min(*a, *b);
}

// What a limit leaves: limit - (usage - reclaimable), never below 0.
std::uint64_t headroom(std::uint64_t limit, std::uint64_t usage, std::uint64_t reclaimable) {
  const std::uint64_t in_use = usage - std::min(usage, reclaimable);
  return limit > in_use ? limit - in_use : 0;
}

std::optional<std::uint64_t> headroom_at(const std::filesystem::path& directory, bool unified) {
  const std::optional<std::string> stat = read_small(directory / "memory.stat");
  if (unified) {
    // Above memory.high the kernel throttles and reclaims the cgroup hard, so
    // a run past it crawls or stalls as surely as one past memory.max fails.
    const std::optional<std::uint64_t> limit =
        lower_of(read_count(directory / "memory.max"), read_count(directory / "memory.high"));
    const std::optional<std::uint64_t> usage = read_count(directory / "memory.current");
    if (!limit || !usage) return std::nullopt;  // "max", the root cgroup, or unreadable
    return headroom(*limit, *usage, stat_count(stat, "inactive_file").value_or(0));
  }
  const std::optional<std::uint64_t> usage = read_count(directory / "memory.usage_in_bytes");
  if (!usage) return std::nullopt;
  const std::uint64_t reclaimable = stat_count(stat, "total_inactive_file").value_or(0);
  // memory.stat's hierarchical limits are the least over this cgroup and all
  // its ancestors, those above a bind mount that this namespace cannot see
  // among them. Set on an ancestor, they are measured here against this
  // cgroup's usage alone, the most that can be seen of the ancestor's.
  const std::optional<std::uint64_t> limit =
      lower_of(read_count(directory / "memory.limit_in_bytes"),
               stat_count(stat, "hierarchical_memory_limit"));
  const std::optional<std::uint64_t> with_swap =
      lower_of(read_count(directory / "memory.memsw.limit_in_bytes"),
               stat_count(stat, "hierarchical_memsw_limit"));
  std::optional<std::uint64_t> room;
  if (limit) room = headroom(*limit, *usage, reclaimable);
  if (with_swap) {
    const std::uint64_t swap_usage =
        read_count(directory / "memory.memsw.usage_in_bytes").value_or(*usage);
    room = lower_of(room, headroom(*with_swap, swap_usage, reclaimable));
  }
  return room;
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

// A path's parts without empty and "." ones, each ".." taking back the part
// before it. A ".." with nothing before it stays: it names a cgroup above the
// root of this process's cgroup namespace.
std::vector<std::string_view> path_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (const std::string_view part : split(path, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  return parts;
}

// The cgroup's directory under the mount, and how many of its ancestors the
// mount shows above it: its path less the mounted root. A path outside the
// mounted root (another cgroup namespace, a sibling of a bind-mounted cgroup)
// is not placed.
struct Placed {
  std::filesystem::path directory;
  std::size_t ancestors_shown = 0;
};

std::optional<Placed> place_under(const CgroupMount& mount, std::string_view path) {
  const std::vector<std::string_view> root = path_parts(mount.root);
  const std::vector<std::string_view> own = path_parts(path);
  if (own.size() < root.size() || !std::equal(root.begin(), root.end(), own.begin())) {
    return std::nullopt;
  }
  Placed placed{mount.mount_point, own.size() - root.size()};
  for (std::size_t i = root.size(); i < own.size(); ++i) {
    if (own[i] == "..") return std::nullopt;
    placed.directory /= std::string(own[i]);
  }
  return placed;
}

// Of the mounts of the v2 hierarchy or of the v1 hierarchy with
// `v1_controller`, the one that holds the process's cgroup and shows the most
// of its ancestors; the first such on a tie. Another cgroup bind-mounted
// later in the same hierarchy does not hold it.
struct PlacedMount {
  const CgroupMount* mount = nullptr;
  Placed placed;
};

std::optional<PlacedMount> best_mount(const std::vector<CgroupMount>& mounts,
                                      const std::vector<CgroupMembership>& memberships,
                                      bool unified, std::string_view v1_controller) {
  std::optional<PlacedMount> best;
  for (const CgroupMembership& membership : memberships) {
    if (unified ? !membership.controllers.empty()
                : !has_token(membership.controllers, v1_controller)) {
      continue;
    }
    for (const CgroupMount& mount : mounts) {
      if (mount.unified != unified ||
          (!unified && !has_token(mount.super_options, v1_controller))) {
        continue;
      }
      const std::optional<Placed> placed = place_under(mount, membership.path);
      if (placed && (!best || placed->ancestors_shown > best->placed.ancestors_shown)) {
        best = PlacedMount{&mount, *placed};
      }
    }
  }
  return best;
}

bool is_mount_point_or_above(std::string_view above, std::string_view point) {
  const std::vector<std::string_view> a = path_parts(above);
  const std::vector<std::string_view> p = path_parts(point);
  return a.size() <= p.size() && std::equal(a.begin(), a.end(), p.begin());
}

}  // namespace

std::vector<CgroupMembership> parse_proc_cgroup(std::string_view text) {
  // The v2 path of a cgroup that is already removed, as an exiting process
  // may still be in, ends so; its ancestors still hold their limits.
  constexpr std::string_view deleted = " (deleted)";
  std::vector<CgroupMembership> memberships;
  for (const std::string_view line : split(text, '\n')) {
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view path = line.substr(second + 1);
    if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
    memberships.push_back(
        {std::string(line.substr(first + 1, second - first - 1)), std::string(path)});
  }
  return memberships;
}

std::vector<CgroupMount> parse_cgroup_mounts(std::string_view mountinfo) {
  struct Line {
    std::string_view id;
    std::string_view parent;
    std::string mount_point;
    std::optional<CgroupMount> cgroup;
  };
  std::vector<Line> lines;
  for (const std::string_view line : split(mountinfo, '\n')) {
    const std::vector<std::string_view> fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // Six fixed fields before the optional ones, three after the dash.
    if (dash - fields.begin() < 6 || fields.end() - dash < 4) continue;
    Line& parsed = lines.emplace_back(Line{fields[0], fields[1], unescape_octal(fields[4]), {}});
    const std::string_view type = *(dash + 1);
    if (type != "cgroup" && type != "cgroup2") continue;
    parsed.cgroup = CgroupMount{unescape_octal(fields[3]), parsed.mount_point, type == "cgroup2",
                                std::string(*(dash + 3))};
  }

  // A mount is hidden by any other mounted at its mount point or above it
  // that is not among the mounts it sits on: one stacked on top of it, or a
  // file system laid over the directory that holds it.
  const auto sits_on = [&](const Line& mount, const Line& other) {
    std::string_view parent = mount.parent;
    for (std::size_t depth = 0; depth < lines.size(); ++depth) {
      if (parent == other.id) return true;
      const auto up =
          std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.id == parent; });
      if (up == lines.end()) return false;
      parent = up->parent;
    }
    return false;
  };
  std::vector<CgroupMount> mounts;
  for (const Line& line : lines) {
    if (!line.cgroup) continue;
    const bool hidden = std::any_of(lines.begin(), lines.end(), [&](const Line& other) {
      return &other != &line && is_mount_point_or_above(other.mount_point, line.mount_point) &&
             !sits_on(line, other);
    });
    if (!hidden) mounts.push_back(*line.cgroup);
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
  std::optional<PlacedMount> found = best_mount(mounts, memberships, false, v1_controller);
  if (!found) found = best_mount(mounts, memberships, true, v1_controller);
  if (!found) return {};

  CgroupPath path{found->mount->unified, {}};
  std::filesystem::path directory = root / found->placed.directory.relative_path();
  for (std::size_t up = 0; up <= found->placed.ancestors_shown; ++up) {
    path.innermost_first.push_back(directory);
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
