#include "launch/utf16.hpp"

#include <string>

#include <gtest/gtest.h>

TEST(Utf8FromUtf16, Strings) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"Balanced", "Balanced"},
      {"two-byte forms", u"\u00C9nergie \u00E9quilibr\u00E9e",
       "\xC3\x89nergie \xC3\xA9quilibr\xC3\xA9"
       "e"},
      {"CJK", u"\u5E73\u8861", "\xE5\xB9\xB3\xE8\xA1\xA1"},
      {"surrogate pair", u"plan \U0001F600", "plan \xF0\x9F\x98\x80"},
      {"last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"unpaired high surrogate at the end", std::u16string(u"a") + char16_t(0xD83D),
       "a\xEF\xBF\xBD"},
      {"unpaired low surrogate", std::u16string(1, char16_t(0xDE00)) + u"b",
       "\xEF\xBF\xBD"
       "b"},
      {"high surrogate before a letter", std::u16string(1, char16_t(0xD83D)) + u"b",
       "\xEF\xBF\xBD"
       "b"},
      {"two high surrogates, then a low one",
       std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(talvorin::utf8_from_utf16(c.utf16), c.utf8) << c.name;
  }
}
