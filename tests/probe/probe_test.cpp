#include "probe/probe.hpp"

#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace talvorin {

TEST(GibFromBytes, DividesByTwoToTheThirtyWithoutRounding) {
  EXPECT_EQ(gib_from_bytes(17'179'869'184), 16.0);
  EXPECT_EQ(gib_from_bytes(17'716'740'096), 16.5);
  EXPECT_EQ(gib_from_bytes(25'275'977'728), 23.540088653564453);  // not rounded to 24
  EXPECT_EQ(gib_from_bytes(1), 9.313225746154785e-10);
  EXPECT_EQ(gib_from_bytes(0), 0.0);
}

// The real machine: the probe must find something on every supported system.
TEST(ProbeSystem, DescribesThisMachine) {
  const SystemInfo info = probe_system();
  EXPECT_GE(info.logical_cpus, 1);
  // The standard library's count, from the same system but not through the
  // probe, where it knows one and the machine has one processor group.
  const unsigned library_count = std::thread::hardware_concurrency();
  if (library_count > 0 && library_count <= 64) {
    EXPECT_EQ(info.logical_cpus, static_cast<std::int32_t>(library_count));
  }
  EXPECT_GT(info.mem_gb, 0.0);
  const bool hybrid = info.p_cores > 0 && info.e_cores > 0;
  const bool plain = info.p_cores == 0 && info.e_cores == 0;
  EXPECT_TRUE(hybrid || plain) << info.p_cores << "P+" << info.e_cores << "E";
  EXPECT_LE(info.p_cores + info.e_cores, info.logical_cpus);
  EXPECT_EQ(info.vbs, -1);
  EXPECT_EQ(info.power_plan, "");
  EXPECT_EQ(info.memory_mts, 0);
}

}  // namespace talvorin
