#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report/console_report.hpp"
#include "report/json_line.hpp"
#include "report_fixture.hpp"
#include "support/hostile_names.hpp"

namespace talvorin {

namespace {

// A hypervisor can set any brand text, so the processor name reaches both
// reports as arbitrary bytes; both show it alike, by the one text rule.
struct NameCase {
  const char* what;
  std::string cpu;
  std::string shown;  // in the banner, and as a strict parser reads it from the JSON line
};

const std::string replacement = "\xEF\xBF\xBD";

const NameCase name_cases[] = {
    {"valid two-, three- and four-byte characters, DEL dropped",
     "\xC3\x9C \xE5\xB9\xB3\xE8\xA1\xA1 \xF0\x9F\x98\x80 \x7F",
     "\xC3\x9C \xE5\xB9\xB3\xE8\xA1\xA1 \xF0\x9F\x98\x80 "},
    {"three-byte sequence cut at the end", "A\xE5\xB9", "A" + replacement},
    {"four-byte sequence cut before a letter", "\xF0\x9F\x98Z", replacement + "Z"},
    {"lead byte alone at the end", "x\xC3", "x" + replacement},
    {"overlong two-byte slash", "\xC0\xAF", replacement + replacement},
    {"overlong three-byte slash", "\xE0\x80\xAF", replacement + replacement + replacement},
    {"overlong four-byte NUL", "\xF0\x80\x80\x80",
     replacement + replacement + replacement + replacement},
    {"encoded high surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
    {"encoded low surrogate", "\xED\xBF\xBF", replacement + replacement + replacement},
    {"lone continuation bytes", "a\x80\xBFz", "a" + replacement + replacement + "z"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    {"bytes F5 to FF", "\xF5\xF8\xFE\xFF", replacement + replacement + replacement + replacement},
    {"line feed, escape sequence and tab", "Fast\nCPU\x1B[31m\tX", "FastCPU[31mX"},
    {"quote and backslash", "a\"b\\c", "a\"b\\c"},
};

}  // namespace

TEST(ProcessorName, JsonLineAndBannerShowItAlike) {
  std::vector<NameCase> cases(std::begin(name_cases), std::end(name_cases));
  for (const test::HostileName& c : test::hostile_names())
    cases.push_back({c.what.c_str(), c.name, c.shown});
  for (const NameCase& c : cases) {
    Report report = fixture_report();
    report.system.cpu = c.cpu;

    const std::string line = format_json_line(report);
    nlohmann::ordered_json doc;
    ASSERT_NO_THROW(doc = nlohmann::ordered_json::parse(line)) << c.what;
    EXPECT_EQ(doc["cpu"], c.shown) << c.what;

    const std::string console = format_console_report(report);
    const std::string banner = console.substr(0, console.find('\n') + 1);
    EXPECT_EQ(banner, "TALVORIN | Score: 88.8 [C] | " + c.shown + " (2T, 23GB) [VM]\n") << c.what;
  }
}

}  // namespace talvorin
