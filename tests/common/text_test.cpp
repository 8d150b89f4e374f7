#include "common/text.hpp"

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

TEST(GibFromBytes, DividesByTwoToTheThirtyWithoutRounding) {
  EXPECT_EQ(gib_from_bytes(17'179'869'184), 16.0);
  EXPECT_EQ(gib_from_bytes(17'716'740'096), 16.5);
  EXPECT_EQ(gib_from_bytes(25'275'977'728), 23.540088653564453);  // not rounded to 24
  EXPECT_EQ(gib_from_bytes(1), 9.313225746154785e-10);
  EXPECT_EQ(gib_from_bytes(0), 0.0);
}

}  // namespace

}  // namespace talvorin
