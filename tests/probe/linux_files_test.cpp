#include "probe/linux_files.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temporary_file_tree.hpp"

namespace talvorin {

namespace {

using Files = TemporaryFileTree::Files;

std::string cpu_path(int cpu, const std::string& file) {
  return "devices/system/cpu/cpu" + std::to_string(cpu) + "/" + file;
}

// thread_siblings_list of cpus first..last, each core having the given thread count
// numbered consecutively.
void add_siblings(Files& files, int first, int last, int threads_per_core) {
  for (int cpu = first; cpu <= last; ++cpu) {
    const int lowest = first + (cpu - first) / threads_per_core * threads_per_core;
    const std::string list =
        threads_per_core == 1
            ? std::to_string(cpu)
            : std::to_string(lowest) + "-" + std::to_string(lowest + threads_per_core - 1);
    files.emplace_back(cpu_path(cpu, "topology/thread_siblings_list"), list + "\n");
  }
}

void add_capacity(Files& files, int first, int last, int capacity) {
  for (int cpu = first; cpu <= last; ++cpu)
    files.emplace_back(cpu_path(cpu, "cpu_capacity"), std::to_string(capacity) + "\n");
}

// 8 two-thread performance cores on CPUs 0-15, 16 efficiency cores on 16-31.
Files hybrid_intel() {
  Files files = {{"devices/cpu_core/cpus", "0-15\n"},
                 {"devices/cpu_atom/cpus", "16-31\n"},
                 {"devices/system/cpu/online", "0-31\n"}};
  add_siblings(files, 0, 15, 2);
  add_siblings(files, 16, 31, 1);
  return files;
}

// The same processor numbered with second threads last: siblings "0,8" and so on.
Files hybrid_intel_threads_apart() {
  Files files = {{"devices/cpu_core/cpus", "0-7,16-23\n"},
                 {"devices/cpu_atom/cpus", "8-15,24-31\n"},
                 {"devices/system/cpu/online", "0-31\n"}};
  for (int cpu = 0; cpu < 8; ++cpu) {
    const std::string list = std::to_string(cpu) + "," + std::to_string(cpu + 16);
    files.emplace_back(cpu_path(cpu, "topology/thread_siblings_list"), list + "\n");
    files.emplace_back(cpu_path(cpu + 16, "topology/thread_siblings_list"), list + "\n");
  }
  add_siblings(files, 8, 15, 1);
  add_siblings(files, 24, 31, 1);
  return files;
}

Files plain_x86() {
  Files files = {{"devices/system/cpu/online", "0-7\n"}};
  add_siblings(files, 0, 7, 2);
  return files;
}

struct Cluster {
  int cpus;
  int capacity;
  int threads_per_core = 1;
};

// Clusters numbered consecutively in the order given.
Files with_capacities(std::vector<Cluster> clusters) {
  Files files;
  int cpu = 0;
  for (const Cluster& cluster : clusters) {
    add_capacity(files, cpu, cpu + cluster.cpus - 1, cluster.capacity);
    add_siblings(files, cpu, cpu + cluster.cpus - 1, cluster.threads_per_core);
    cpu += cluster.cpus;
  }
  files.emplace_back("devices/system/cpu/online", "0-" + std::to_string(cpu - 1) + "\n");
  return files;
}

}  // namespace

TEST(ParseCpuList, ReadsKernelCpuLists) {
  struct Case {
    std::string text;
    std::vector<int> cpus;
  };
  const Case cases[] = {
      {"0\n", {0}}, {"0-3", {0, 1, 2, 3}}, {"0-1,8,10-11\n", {0, 1, 8, 10, 11}},
      {"\n", {}},   {"3-1", {}},           {"0-", {}},
      {"a", {}},    {"1,,2", {}},          {"0-99999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_cpu_list(c.text), c.cpus) << '"' << c.text << '"';
}

TEST(HybridCoresFromSysfs, CountsPhysicalCoresOfEachKind) {
  struct Case {
    const char* name;
    Files files;
    CoreSplit split;
  };
  Files capacity_missing = with_capacities({{4, 446}, {4, 1024}});
  capacity_missing.erase(capacity_missing.begin());
  const Case cases[] = {
      {"Intel hybrid 8P+16E", hybrid_intel(), {8, 16}},
      {"Intel hybrid, sibling threads numbered apart", hybrid_intel_threads_apart(), {8, 16}},
      {"one kind of x86 core", plain_x86(), {0, 0}},
      {"big.LITTLE", with_capacities({{4, 446}, {4, 1024}}), {4, 4}},
      // NVIDIA GB10: 10 Cortex-X925 and 10 Cortex-A725, capacities as its firmware gives them.
      {"GB10, uneven capacities within each kind",
       with_capacities({{5, 718}, {5, 997}, {5, 731}, {4, 1017}, {1, 1024}}),
       {10, 10}},
      {"prime, big and little", with_capacities({{4, 400}, {3, 870}, {1, 1024}}), {4, 4}},
      {"two-thread performance cores", with_capacities({{16, 1024, 2}, {16, 600}}), {8, 16}},
      {"uniform server", with_capacities({{128, 1024}}), {0, 0}},
      {"two kinds 14 % apart", with_capacities({{4, 900}, {4, 1024}}), {0, 0}},
      {"exactly 15 % apart", with_capacities({{4, 1000}, {4, 1150}}), {0, 0}},
      {"just over 15 % apart", with_capacities({{4, 1000}, {4, 1151}}), {4, 4}},
      {"a capacity of 0", with_capacities({{2, 0}, {2, 1024}}), {2, 2}},
      {"a capacity missing", capacity_missing, {0, 0}},
      {"empty tree", {}, {0, 0}},
  };
  for (const Case& c : cases) {
    const TemporaryFileTree root(c.files);
    EXPECT_EQ(hybrid_cores_from_sysfs(root.path()), c.split) << c.name;
  }
}

TEST(ModelNameFromCpuinfo, TakesTheFirstModelName) {
  EXPECT_EQ(model_name_from_cpuinfo("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel\t\t: 2\n"
                                    "model name\t: AMD EPYC 9R14 \nflags\t\t: fpu\n\n"
                                    "processor\t: 1\nmodel name\t: other\n"),
            "AMD EPYC 9R14");
  EXPECT_EQ(model_name_from_cpuinfo("processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n"),
            "");
  EXPECT_EQ(
      model_name_from_cpuinfo("model name extra: no\nmodel name: ARMv7 Processor rev 4 (v7l)"),
      "ARMv7 Processor rev 4 (v7l)");
}

TEST(SocNameFromSysfs, PrefersTheMachineAndSkipsManufacturerCodes) {
  struct Case {
    const char* name;
    Files files;
    std::string soc;
  };
  const Case cases[] = {
      {"machine and family",
       {{"devices/soc0/machine", "SC8280XP\n"}, {"devices/soc0/family", "Snapdragon\n"}},
       "SC8280XP"},
      {"family only", {{"devices/soc0/family", "Snapdragon\n"}}, "Snapdragon"},
      // The firmware's SoC ID, as on the DGX Spark: a manufacturer code only.
      {"JEP106 code",
       {{"devices/soc0/family", "jep106:0426\n"}, {"devices/soc0/soc_id", "jep106:0426:8901\n"}},
       ""},
      {"blank machine",
       {{"devices/soc0/machine", " \n"}, {"devices/soc0/family", "BCM2711\n"}},
       "BCM2711"},
      {"no soc0", {}, ""},
  };
  for (const Case& c : cases) {
    const TemporaryFileTree root(c.files);
    EXPECT_EQ(soc_name_from_sysfs(root.path()), c.soc) << c.name;
  }
}

TEST(LinuxProcessorName, CoreDesignsFirstThenModelNameWithTheSoc) {
  const std::string arm = "CPU implementer\t: 0x41\nCPU part\t: 0xd0b\n";
  const std::string arm32 = "model name\t: ARMv7 Processor rev 1 (v7l)\n" + arm;
  EXPECT_EQ(linux_processor_name(arm32, ""), "ARM Cortex-A76");
  EXPECT_EQ(linux_processor_name(arm, "BCM2712"), "ARM Cortex-A76 (BCM2712)");
  EXPECT_EQ(linux_processor_name("model name\t: rv64imafdc\n", ""), "rv64imafdc");
  EXPECT_EQ(linux_processor_name("processor\t: 0\n", "SC8280XP"), "SC8280XP");
  EXPECT_EQ(linux_processor_name("", ""), "");
}

}  // namespace talvorin
