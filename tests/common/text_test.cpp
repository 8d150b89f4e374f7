#include "common/text.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace talvorin {

namespace {

TEST(TrimBlanks, RemovesOnlyOuterSpaceTabCrLf) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n \t", ""},
      {"x", "x"},
      {"   AMD  Ryzen 9   7950X  ", "AMD  Ryzen 9   7950X"},
      {"Intel\t\r\n", "Intel"},
      {"\n\tcore", "core"},
      {"\v core \f", "\v core \f"},  // other control characters are not blanks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_blanks(c.text), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(without_blanks(c.text), c.trimmed) << '"' << c.text << '"';
  }
}

TEST(ParseWholeNumber, TakesTheWholeTextOrNothing) {
  EXPECT_EQ(parse_whole_number<int>("42"), 42);
  EXPECT_EQ(parse_whole_number<int>("-7"), -7);
  EXPECT_EQ(parse_whole_number<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
  for (const char* text : {"", " 1", "1 ", "1x", "x1", "+1", "0x10"}) {
    EXPECT_EQ(parse_whole_number<int>(text), std::nullopt) << '"' << text << '"';
  }
  EXPECT_EQ(parse_whole_number<std::uint32_t>("4294967296"), std::nullopt);  // does not fit
  EXPECT_EQ(parse_whole_number<std::uint64_t>("-1"), std::nullopt);
}

}  // namespace

}  // namespace talvorin
