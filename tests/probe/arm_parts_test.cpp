#include "probe/arm_parts.hpp"

#include <string>

#include <gtest/gtest.h>

#include "probe/arm_cpuinfo_captures.hpp"

namespace talvorin {

namespace {

TEST(ArmProcessorName, NamesRealMachines) {
  struct Case {
    const char* cpuinfo;
    std::string name;
  };
  const Case cases[] = {
      {arm_captures::graviton2, "ARM Neoverse-N1"},
      {arm_captures::graviton3, "ARM Neoverse-V1"},
      {arm_captures::grace, "ARM Neoverse-V2"},
      {arm_captures::a64fx, "Fujitsu A64FX"},
      {arm_captures::raspberry_pi_4, "ARM Cortex-A72"},
      {arm_captures::kunpeng_920, "HiSilicon Kunpeng-920"},
      {arm_captures::dgx_spark, "ARM Cortex-A725 + Cortex-X925"},
      {arm_captures::phone_four_designs, "ARM Cortex-A510 + Cortex-A715 + Cortex-A710 + Cortex-X3"},
      {arm_captures::arm32_board, "ARM Cortex-A9"},
  };
  for (const Case& c : cases) EXPECT_EQ(arm_processor_name(c.cpuinfo), c.name) << c.name;
}

TEST(ArmProcessorName, KeepsTheNumbersOfWhatTheTableLacks) {
  struct Case {
    const char* cpuinfo;
    std::string name;
  };
  const Case cases[] = {
      // Apple's M1 as the Linux kernel numbers its two core designs.
      {"processor\t: 0\nCPU implementer\t: 0x61\nCPU part\t: 0x022\n\n"
       "processor\t: 4\nCPU implementer\t: 0x61\nCPU part\t: 0x023\n",
       "Apple M1 Icestorm + M1 Firestorm"},
      // A virtual machine on Apple silicon reports part 0.
      {"CPU implementer\t: 0x61\nCPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: 0x000\n",
       "Apple part 0x000"},
      {"CPU implementer\t: 0x41\nCPU part\t: 0xfff\n", "ARM part 0xfff"},
      {"CPU implementer\t: 0x99\nCPU part\t: 0x1\n", "implementer 0x99 part 0x001"},
      {"CPU implementer\t: 0xc0\nCPU part\t: 0xac3\n\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n",
       "Ampere AmpereOne + ARM Neoverse-N1"},
  };
  for (const Case& c : cases) EXPECT_EQ(arm_processor_name(c.cpuinfo), c.name) << c.name;
}

TEST(ArmProcessorName, IgnoresWhatIsNotAnImplementerAndPart) {
  const char* const texts[] = {
      "",
      "processor\t: 0\nmodel name\t: AMD EPYC 9R14\n",
      "CPU part\t: 0xd0c\n",                                // no implementer before it
      "CPU implementer\t: 65\nCPU part\t: 0xd0c\n",         // not hexadecimal
      "CPU implementer\t: 0x141\nCPU part\t: 0xd0c\n",      // wider than the register field
      "CPU implementer\t: 0x41\nCPU part\t: 0x1000\n",      // wider than the register field
      "CPU implementer\t: 0x41\nCPU part\t: 0x\n",          // no digits
      "CPU implementer\t: 0x41\nCPU part\t: 0xd0c junk\n",  // trailing text
      "CPU implementer\t: 0x41\nCPU partner\t: 0xd0c\n",    // another key
      "CPU implementer\t: 0x41\nCPU part 0xd0c\n",          // no colon
  };
  for (const char* text : texts) EXPECT_EQ(arm_processor_name(text), "") << text;
}

TEST(ArmProcessorName, NamesAtMostFourCoreDesigns) {
  std::string cpuinfo;
  for (int part = 0xd01; part <= 0xd09; ++part)
    cpuinfo += "CPU implementer\t: 0x41\nCPU part\t: 0x" + std::to_string(part - 0xd01 + 1) + "\n";
  EXPECT_EQ(arm_processor_name(cpuinfo), "ARM part 0x001 + part 0x002 + part 0x003 + part 0x004");
}

}  // namespace

}  // namespace talvorin
