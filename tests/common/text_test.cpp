#include "common/text.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/hostile_names.hpp"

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

TEST(ParseLeadingIntSaturating, BehavesLikeTheClassicConversionButSaturates) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"42", 42},
      {"+5", 5},
      {"-17", -17},
      {"-0", 0},
      {"00012", 12},
      {" \t\n\v\f\r-8", -8},
      {"3x", 3},
      {"1 2", 1},
      {" 3", 3},
      {"abc", 0},
      {"-", 0},
      {"+-3", 0},
      {"x3", 0},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"2147483648", std::numeric_limits<std::int32_t>::max()},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", std::numeric_limits<std::int32_t>::min()},
      {"-99999999999999999999999999999999", std::numeric_limits<std::int32_t>::min()},
      {std::string(5000, '9'), std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_leading_int_saturating(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(PrintableText, ShowsEachHostileNameByTheOneRule) {
  for (const test::HostileName& c : test::hostile_names()) {
    EXPECT_EQ(printable_text(c.name), c.shown) << c.what;
    EXPECT_EQ(printable_text(c.shown), c.shown) << c.what;
  }
}

TEST(PrintableText, KeepsEveryPrintableCharacterUpToTheLastCodePoint) {
  // The first and last of each UTF-8 length, and the neighbours of what is
  // dropped: U+00A0 after the C1 block, U+2069 and U+206A around the isolates.
  const std::string kept =
      " ~\xC2\xA0\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xE2\x81\xAA";
  EXPECT_EQ(printable_text(kept), kept);
  EXPECT_EQ(printable_text("\xE2\x81\xA9\xE2\x81\xAA"), "\xE2\x81\xAA");
  EXPECT_EQ(printable_text("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(EscapeJsonText, EscapesQuoteAndBackslashOfThePrintableText) {
  EXPECT_EQ(escape_json_text("a\"b\\c\td"), "a\\\"b\\\\cd");
  EXPECT_EQ(escape_json_text("\x7F\xC2\x85\xFF"), "\xEF\xBF\xBD");
}

TEST(ShellQuotedText, ShowsEachHostileNameByteForByte) {
  for (const test::HostileName& c : test::hostile_names()) {
    EXPECT_EQ(shell_quoted_text(c.name), c.shell_quoted) << c.what;
  }
  // Quoted only where a shell would need it.
  EXPECT_EQ(shell_quoted_text("High_performance"), "High_performance");
  EXPECT_EQ(shell_quoted_text("High performance"), "\"High performance\"");
  EXPECT_EQ(shell_quoted_text(""), "\"\"");
}

}  // namespace

}  // namespace talvorin
