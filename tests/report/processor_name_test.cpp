#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report/console_report.hpp"
#include "report/json_line.hpp"
#include "report_fixture.hpp"

namespace talvorin {

namespace {

// A hypervisor can set any brand text, so the processor name reaches both
// reports as arbitrary bytes.
struct NameCase {
  const char* what;
  std::string cpu;
  std::string json_decoded;  // what a strict parser reads back from the JSON line
  std::string banner_name;   // what the console banner shows
};

const std::string replacement = "\xEF\xBF\xBD";

const NameCase name_cases[] = {
    {"valid two-, three- and four-byte characters",
     "\xC3\x9C \xE5\xB9\xB3\xE8\xA1\xA1 \xF0\x9F\x98\x80 \x7F",
     "\xC3\x9C \xE5\xB9\xB3\xE8\xA1\xA1 \xF0\x9F\x98\x80 \x7F",
     "\xC3\x9C \xE5\xB9\xB3\xE8\xA1\xA1 \xF0\x9F\x98\x80 \x7F"},
    {"three-byte sequence cut at the end", "A\xE5\xB9", "A" + replacement, "A\xE5\xB9"},
    {"four-byte sequence cut before a letter", "\xF0\x9F\x98Z", replacement + "Z", "\xF0\x9F\x98Z"},
    {"lead byte alone at the end", "x\xC3", "x" + replacement, "x\xC3"},
    {"overlong two-byte slash", "\xC0\xAF", replacement + replacement, "\xC0\xAF"},
    {"overlong three-byte slash", "\xE0\x80\xAF", replacement + replacement + replacement,
     "\xE0\x80\xAF"},
    {"overlong four-byte NUL", "\xF0\x80\x80\x80",
     replacement + replacement + replacement + replacement, "\xF0\x80\x80\x80"},
    {"encoded high surrogate", "\xED\xA0\x80", replacement + replacement + replacement,
     "\xED\xA0\x80"},
    {"encoded low surrogate", "\xED\xBF\xBF", replacement + replacement + replacement,
     "\xED\xBF\xBF"},
    {"lone continuation bytes",
     "a\x80\xBF"
     "b",
     "a" + replacement + replacement + "b",
     "a\x80\xBF"
     "b"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement,
     "\xF4\x90\x80\x80"},
    {"bytes F5 to FF", "\xF5\xF8\xFE\xFF", replacement + replacement + replacement + replacement,
     "\xF5\xF8\xFE\xFF"},
    {"line feed, escape sequence and tab", "Fast\nCPU\x1B[31m\tX", "FastCPU[31mX", "FastCPU[31mX"},
    {"quote and backslash", "a\"b\\c", "a\"b\\c", "a\"b\\c"},
};

}  // namespace

TEST(ProcessorName, JsonLineStaysValidAndBannerStaysOneLine) {
  for (const NameCase& c : name_cases) {
    Report report = fixture_report();
    report.system.cpu = c.cpu;

    const std::string line = format_json_line(report);
    nlohmann::ordered_json doc;
    ASSERT_NO_THROW(doc = nlohmann::ordered_json::parse(line)) << c.what;
    EXPECT_EQ(doc["cpu"], c.json_decoded) << c.what;

    const std::string console = format_console_report(report);
    const std::string banner = console.substr(0, console.find('\n') + 1);
    EXPECT_EQ(banner, "TALVORIN | Score: 88.8 [C] | " + c.banner_name + " (2T, 23GB) [VM]\n")
        << c.what;
  }
}

}  // namespace talvorin
