#include "launch/smbios.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/smbios_fixtures.hpp"

namespace {

using namespace smbios_fixture;

MemoryDevice module(std::uint16_t configured, std::uint16_t rated = 3200) {
  MemoryDevice device;
  device.speed = rated;
  device.configured_speed = configured;
  return device;
}

std::string table_of(std::initializer_list<std::string> structures) {
  std::string table = bios_information();
  for (const std::string& s : structures) table += s;
  return table + end_of_table();
}

struct Case {
  const char* name;
  std::string table;
  std::int32_t speed;
};

}  // namespace

TEST(SlowestMemorySpeed, WellFormedTables) {
  MemoryDevice empty_slot = module(4800, 4800);
  empty_slot.size_mb = 0;
  MemoryDevice pre_2_7 = module(0, 2400);
  pre_2_7.length = length_2_3;
  pre_2_7.configured_speed = 1600;  // lies beyond the structure: not read
  MemoryDevice extended_configured = module(0xFFFF, 0xFFFF);
  extended_configured.extended_configured_speed = 8000;
  extended_configured.extended_speed = 8800;
  MemoryDevice extended_rated = module(0, 0xFFFF);
  extended_rated.extended_speed = 7200;
  MemoryDevice reserved_bit = module(0xFFFF);
  reserved_bit.extended_configured_speed = 0x8000'0000u | 6400;
  MemoryDevice extension_missing = module(0xFFFF, 4800);
  extension_missing.length = length_2_7;
  MemoryDevice unknown_size = module(2933);
  unknown_size.size_mb = 0xFFFF;

  const Case cases[] = {
      {"one module", table_of({memory_device(module(3200))}), 3200},
      {"two modules at different speeds",
       table_of({memory_device(module(3200)), memory_device(module(2666))}), 2666},
      {"an empty slot", table_of({memory_device(empty_slot), memory_device(module(2133))}), 2133},
      {"pre-2.7, no configured speed", table_of({memory_device(pre_2_7)}), 2400},
      {"configured speed unknown", table_of({memory_device(module(0, 3600))}), 3600},
      {"no speed at all", table_of({memory_device(module(0, 0))}), 0},
      {"extended configured speed", table_of({memory_device(extended_configured)}), 8000},
      {"extended rated speed", table_of({memory_device(extended_rated)}), 7200},
      {"reserved bit of the extended field", table_of({memory_device(reserved_bit)}), 6400},
      {"0xFFFF without its extended field", table_of({memory_device(extension_missing)}), 4800},
      {"unknown size is installed", table_of({memory_device(unknown_size)}), 2933},
      {"only empty slots", table_of({memory_device(empty_slot)}), 0},
      {"nothing after end of table", table_of({}) + memory_device(module(1333)), 0},
      {"no end-of-table structure", bios_information() + memory_device(module(3000)), 3000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(talvorin::slowest_memory_speed(as_bytes(c.table)), c.speed) << c.name;
  }
}

TEST(SlowestMemorySpeed, MalformedTablesEndTheWalk) {
  const std::string good = bios_information() + memory_device(module(2666));
  std::string short_header = memory_device(module(2133));
  short_header[1] = 3;  // shorter than the four-byte header
  std::string past_the_end = memory_device(module(2133));
  past_the_end[1] = static_cast<char>(0xFF);
  const std::string device = memory_device(module(2133));
  const std::string unterminated = device.substr(0, device.size() - 1);
  std::string too_short_for_speed = memory_device(module(2133));
  too_short_for_speed[1] = 0x10;  // the speeds now lie in what reads as strings

  const Case cases[] = {
      {"zero-length table", "", 0},
      {"a lone zero byte", std::string(1, '\0'), 0},
      {"length shorter than the header", good + short_header + memory_device(module(1600)), 2666},
      {"length past the end of the table", good + past_the_end, 2666},
      {"strings without their double zero", good + unterminated, 2666},
      {"length that disagrees with the fields", good + too_short_for_speed, 2666},
      {"length zero on the first structure", std::string("\x11\x00\x00\x00\x00\x00", 6) + good, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(talvorin::slowest_memory_speed(as_bytes(c.table)), c.speed) << c.name;
  }
}

// Every cut of a two-module table: each prefix reads a whole number of
// modules or stops, and nothing beyond the prefix is touched (the sanitizer
// builds check the bounds).
TEST(SlowestMemorySpeed, EveryTruncation) {
  const std::string first = bios_information() + memory_device(module(3200));
  const std::string table = first + memory_device(module(2400)) + end_of_table();
  for (std::size_t size = 0; size <= table.size(); ++size) {
    const std::string prefix = table.substr(0, size);
    const std::int32_t expected = size >= first.size() + memory_device(module(2400)).size() ? 2400
                                  : size >= first.size()                                    ? 3200
                                                                                            : 0;
    EXPECT_EQ(talvorin::slowest_memory_speed(as_bytes(prefix)), expected) << size << " bytes";
  }
}

TEST(SmbiosTableInFirmwareAnswer, HeaderLengthAgainstTheAnswer) {
  const std::string table = bios_information() + memory_device(module(3200)) + end_of_table();
  const auto answer = [&](std::uint32_t declared, std::size_t present) {
    std::string bytes =
        std::string("\x00\x03\x03\x00", 4) + std::string(4, '\0') + table.substr(0, present);
    put_little_endian(bytes, 4, declared, 4);
    return bytes;
  };
  const auto table_size = static_cast<std::uint32_t>(table.size());
  struct AnswerCase {
    const char* name;
    std::string answer;
    std::size_t table_size;
  };
  const AnswerCase cases[] = {
      {"as declared", answer(table_size, table.size()), table.size()},
      {"declared longer than the answer", answer(0xFFFF'FFFF, table.size()), table.size()},
      {"declared shorter than the answer", answer(10, table.size()), 10},
      {"header only", answer(table_size, 0), 0},
      {"shorter than the header", std::string(7, '\0'), 0},
      {"empty", "", 0},
  };
  for (const AnswerCase& c : cases) {
    const auto inner = talvorin::smbios_table_in_firmware_answer(as_bytes(c.answer));
    EXPECT_EQ(inner.size(), c.table_size) << c.name;
    if (!inner.empty()) {
      EXPECT_EQ(inner.data(), as_bytes(c.answer).data() + 8) << c.name;
    }
  }
  EXPECT_EQ(talvorin::slowest_memory_speed(talvorin::smbios_table_in_firmware_answer(
                as_bytes(answer(table_size, table.size())))),
            3200);
}
