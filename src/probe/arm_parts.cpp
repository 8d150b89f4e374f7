#include "probe/arm_parts.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/text.hpp"

namespace talvorin {

namespace {

struct Implementer {
  std::uint32_t code;
  std::string_view name;
};

struct Part {
  std::uint32_t implementer;
  std::uint32_t part;
  std::string_view name;
};

// The implementer codes of the Main ID Register (MIDR_EL1) that Arm assigns,
// as each vendor's technical reference manual gives them.
constexpr std::array implementers{
    Implementer{0x41, "ARM"},     Implementer{0x42, "Broadcom"},  Implementer{0x43, "Cavium"},
    Implementer{0x46, "Fujitsu"}, Implementer{0x48, "HiSilicon"}, Implementer{0x4e, "NVIDIA"},
    Implementer{0x50, "APM"},     Implementer{0x51, "Qualcomm"},  Implementer{0x53, "Samsung"},
    Implementer{0x61, "Apple"},   Implementer{0x6d, "Microsoft"}, Implementer{0x70, "Phytium"},
    Implementer{0xc0, "Ampere"},
};

// Part numbers from the MIDR_EL1 reset values in the vendors' technical
// reference manuals (Arm's Cortex and Neoverse manuals, Ampere's, HiSilicon's,
// NVIDIA's, Qualcomm's, Fujitsu's), and for Apple, which publishes none, the
// values the Linux kernel's arch/arm64/include/asm/cputype.h names. Servers
// built on Arm's designs (Graviton, Altra, Grace, Axion, Cobalt) report
// Arm's implementer and part, so their name is the core's.
constexpr std::array parts{
    Part{0x41, 0xc05, "Cortex-A5"},
    Part{0x41, 0xc07, "Cortex-A7"},
    Part{0x41, 0xc08, "Cortex-A8"},
    Part{0x41, 0xc09, "Cortex-A9"},
    Part{0x41, 0xc0d, "Cortex-A17"},
    Part{0x41, 0xc0e, "Cortex-A17"},
    Part{0x41, 0xc0f, "Cortex-A15"},
    Part{0x41, 0xd01, "Cortex-A32"},
    Part{0x41, 0xd02, "Cortex-A34"},
    Part{0x41, 0xd03, "Cortex-A53"},
    Part{0x41, 0xd04, "Cortex-A35"},
    Part{0x41, 0xd05, "Cortex-A55"},
    Part{0x41, 0xd06, "Cortex-A65"},
    Part{0x41, 0xd07, "Cortex-A57"},
    Part{0x41, 0xd08, "Cortex-A72"},
    Part{0x41, 0xd09, "Cortex-A73"},
    Part{0x41, 0xd0a, "Cortex-A75"},
    Part{0x41, 0xd0b, "Cortex-A76"},
    Part{0x41, 0xd0c, "Neoverse-N1"},
    Part{0x41, 0xd0d, "Cortex-A77"},
    Part{0x41, 0xd0e, "Cortex-A76AE"},
    Part{0x41, 0xd40, "Neoverse-V1"},
    Part{0x41, 0xd41, "Cortex-A78"},
    Part{0x41, 0xd42, "Cortex-A78AE"},
    Part{0x41, 0xd43, "Cortex-A65AE"},
    Part{0x41, 0xd44, "Cortex-X1"},
    Part{0x41, 0xd46, "Cortex-A510"},
    Part{0x41, 0xd47, "Cortex-A710"},
    Part{0x41, 0xd48, "Cortex-X2"},
    Part{0x41, 0xd49, "Neoverse-N2"},
    Part{0x41, 0xd4a, "Neoverse-E1"},
    Part{0x41, 0xd4b, "Cortex-A78C"},
    Part{0x41, 0xd4c, "Cortex-X1C"},
    Part{0x41, 0xd4d, "Cortex-A715"},
    Part{0x41, 0xd4e, "Cortex-X3"},
    Part{0x41, 0xd4f, "Neoverse-V2"},
    Part{0x41, 0xd80, "Cortex-A520"},
    Part{0x41, 0xd81, "Cortex-A720"},
    Part{0x41, 0xd82, "Cortex-X4"},
    Part{0x41, 0xd83, "Neoverse-V3AE"},
    Part{0x41, 0xd84, "Neoverse-V3"},
    Part{0x41, 0xd85, "Cortex-X925"},
    Part{0x41, 0xd87, "Cortex-A725"},
    Part{0x41, 0xd8e, "Neoverse-N3"},
    Part{0x42, 0x00f, "Brahma-B15"},
    Part{0x42, 0x100, "Brahma-B53"},
    Part{0x42, 0x516, "Vulcan"},
    Part{0x43, 0x0a1, "ThunderX"},
    Part{0x43, 0x0a2, "ThunderX-81XX"},
    Part{0x43, 0x0a3, "ThunderX-83XX"},
    Part{0x43, 0x0af, "ThunderX2"},
    Part{0x43, 0x0b8, "ThunderX3"},
    Part{0x46, 0x001, "A64FX"},
    Part{0x48, 0xd01, "Kunpeng-920"},
    Part{0x4e, 0x000, "Denver"},
    Part{0x4e, 0x003, "Denver 2"},
    Part{0x4e, 0x004, "Carmel"},
    Part{0x50, 0x000, "X-Gene"},
    Part{0x51, 0x001, "Oryon"},
    Part{0x51, 0x800, "Kryo-2XX-Gold"},
    Part{0x51, 0x801, "Kryo-2XX-Silver"},
    Part{0x51, 0x802, "Kryo-3XX-Gold"},
    Part{0x51, 0x803, "Kryo-3XX-Silver"},
    Part{0x51, 0x804, "Kryo-4XX-Gold"},
    Part{0x51, 0x805, "Kryo-4XX-Silver"},
    Part{0x51, 0xc00, "Falkor"},
    Part{0x51, 0xc01, "Saphira"},
    Part{0x53, 0x001, "Exynos-M1"},
    Part{0x53, 0x002, "Exynos-M3"},
    Part{0x61, 0x022, "M1 Icestorm"},
    Part{0x61, 0x023, "M1 Firestorm"},
    Part{0x61, 0x024, "M1 Pro Icestorm"},
    Part{0x61, 0x025, "M1 Pro Firestorm"},
    Part{0x61, 0x028, "M1 Max Icestorm"},
    Part{0x61, 0x029, "M1 Max Firestorm"},
    Part{0x61, 0x032, "M2 Blizzard"},
    Part{0x61, 0x033, "M2 Avalanche"},
    Part{0x61, 0x034, "M2 Pro Blizzard"},
    Part{0x61, 0x035, "M2 Pro Avalanche"},
    Part{0x61, 0x038, "M2 Max Blizzard"},
    Part{0x61, 0x039, "M2 Max Avalanche"},
    Part{0x6d, 0xd49, "Azure-Cobalt-100"},
    Part{0xc0, 0xac3, "AmpereOne"},
    Part{0xc0, 0xac4, "AmpereOne-2"},
    Part{0xc0, 0xac5, "AmpereOne-3"},
};

// More core designs than any chip combines; a longer list is not a real
// cpuinfo, and the name would only grow.
constexpr std::size_t most_core_designs = 4;

struct CoreDesign {
  std::uint32_t implementer;
  std::uint32_t part;
  bool operator==(const CoreDesign&) const = default;
};

// The value of a "key : value" line, or nothing when the line is another
// key's; the kernel pads keys with tabs or, in some captures, spaces.
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  const std::size_t colon = line.find_first_not_of(" \t", key.size());
  if (colon == std::string_view::npos || line[colon] != ':') return std::nullopt;
  return without_blanks(line.substr(colon + 1));
}

// "0x41" as a number of at most `limit`; nothing for any other text.
std::optional<std::uint32_t> hex_number(std::string_view text, std::uint32_t limit) {
  if (!text.starts_with("0x") || text.size() == 2) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
  if (error != std::errc() || stop != end || value > limit) return std::nullopt;
  return value;
}

std::vector<CoreDesign> core_designs(std::string_view cpuinfo) {
  std::vector<CoreDesign> designs;
  std::optional<std::uint32_t> implementer;
  while (!cpuinfo.empty() && designs.size() < most_core_designs) {
    const std::size_t line_end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, line_end);
    cpuinfo =
        line_end == std::string_view::npos ? std::string_view() : cpuinfo.substr(line_end + 1);
    if (const auto text = value_of(line, "CPU implementer")) {
      implementer = hex_number(*text, 0xff);
      continue;
    }
    const std::optional<std::string_view> text = value_of(line, "CPU part");
    const std::optional<std::uint32_t> part = text ? hex_number(*text, 0xfff) : std::nullopt;
    if (!implementer || !part) continue;
    const CoreDesign design{*implementer, *part};
    if (std::find(designs.begin(), designs.end(), design) == designs.end())
      designs.push_back(design);
  }
  return designs;
}

std::string_view implementer_name(std::uint32_t code) {
  for (const Implementer& implementer : implementers)
    if (implementer.code == code) return implementer.name;
  return {};
}

std::string hex_text(std::uint32_t value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
  return text;
}

// The design's name without its vendor: "Neoverse-N1", "part 0xfff".
std::string model_name(const CoreDesign& design) {
  for (const Part& part : parts)
    if (part.implementer == design.implementer && part.part == design.part)
      return std::string(part.name);
  return "part " + hex_text(design.part, 3);
}

std::string vendor_name(std::uint32_t implementer) {
  const std::string_view name = implementer_name(implementer);
  return name.empty() ? "implementer " + hex_text(implementer, 2) : std::string(name);
}

}  // namespace

std::string arm_processor_name(std::string_view cpuinfo) {
  const std::vector<CoreDesign> designs = core_designs(cpuinfo);
  std::string name;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    // The vendor once while it stays the same: "ARM Cortex-A510 + Cortex-X3".
    const bool same_vendor = i > 0 && designs[i].implementer == designs[i - 1].implementer;
    if (i > 0) name += " + ";
    if (!same_vendor) name += vendor_name(designs[i].implementer) + " ";
    name += model_name(designs[i]);
  }
  return name;
}

}  // namespace talvorin
