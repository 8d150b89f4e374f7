// Times the probe's reading of a sysfs tree: hybrid_cores_from_sysfs on a
// fixture of 256 CPUs (128 cores with two threads each, two capacities), the
// size of a large server, which reads two one-line files per CPU. Prints the
// best and the median of the repetitions: probe_sysfs [--repetitions N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "number_option.hpp"
#include "probe/linux_files.hpp"

namespace {

constexpr int cpus = 256;

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Cores 0-63 at capacity 1024, 64-127 at 512; CPU n and n + 128 are the two
// threads of core n, as Linux numbers them.
void write_tree(const std::filesystem::path& root) {
  write_file(root / "devices/system/cpu/online", "0-" + std::to_string(cpus - 1) + "\n");
  for (int cpu = 0; cpu < cpus; ++cpu) {
    const int core = cpu % (cpus / 2);
    const std::filesystem::path directory =
        root / "devices/system/cpu" / ("cpu" + std::to_string(cpu));
    write_file(directory / "cpu_capacity", core < cpus / 4 ? "1024\n" : "512\n");
    write_file(directory / "topology/thread_siblings_list",
               std::to_string(core) + "," + std::to_string(core + cpus / 2) + "\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::uint64_t> repetitions =
      talvorin::number_option(argc, argv, "--repetitions", 5);
  if (!repetitions) {
    std::fprintf(stderr, "usage: probe_sysfs [--repetitions N]\n");
    return 2;
  }
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("talvorin-probe-sysfs-" + std::to_string(std::random_device{}()));
  write_tree(root);

  std::vector<double> seconds;
  talvorin::CoreSplit split{};
  for (std::uint64_t i = 0; i < *repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    split = talvorin::hybrid_cores_from_sysfs(root);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);

  std::sort(seconds.begin(), seconds.end());
  std::printf("%d CPUs: %d performance and %d efficiency cores; best %.6f s, median %.6f s\n", cpus,
              split.performance, split.efficiency, seconds.front(), seconds[seconds.size() / 2]);
  return split.performance == cpus / 4 && split.efficiency == cpus / 4 ? 0 : 1;
}
