#include "report/json_line.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report_fixture.hpp"
#include "support/json_members.hpp"

namespace talvorin {

using nlohmann::ordered_json;

TEST(JsonLine, ExactTextForTheFixture) {
  Report report = fixture_report();
  report.score_min = 80.06;
  report.runs = 3;
  EXPECT_EQ(format_json_line(report),
            "{\"cpu\":\"Intel(R) Xeon(R) Platinum 8370C CPU @ 2.80GHz\",\"logical_cpus\":2,"
            "\"mem_gb\":23.4,\"is_vm\":true,\"score\":88.8,\"tier\":\"C\",\"runs\":3,"
            "\"score_min\":80.1,\"score_max\":88.8,\"simplex_kips\":612.3,"
            "\"simplex_score\":122.5,\"gather_8mb_mlups\":81.0,\"gather_8mb_ns\":12.3,"
            "\"gather_score\":135.1,\"stream_mt_gbs\":14.5,\"stream_best_threads\":2,"
            "\"stream_1t_gbs\":12.0,\"stream_score\":29.0,\"l2_ns\":4.2,\"dram_ns\":95.7,"
            "\"disturbed\":[],\"format_version\":1}\n");
}

TEST(JsonLine, DisturbancesAreAListOfTheirKinds) {
  Report report = fixture_report();
  report.disturbed = {"affinity", "busy"};
  const std::string line = format_json_line(report);
  EXPECT_TRUE(
      line.ends_with(",\"dram_ns\":95.7,\"disturbed\":[\"affinity\",\"busy\"],"
                     "\"format_version\":1}\n"))
      << line;
  EXPECT_EQ(ordered_json::parse(line)["disturbed"], ordered_json({"affinity", "busy"}));
}

TEST(JsonLine, ParsesWithTheTableMembersInOrder) {
  Report report = fixture_report();
  report.system.is_vm = false;
  const std::string line = format_json_line(report);
  ASSERT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find(' ', line.find("\"logical_cpus\"")), std::string::npos);

  const ordered_json doc = ordered_json::parse(line);
  std::vector<std::string> keys;
  for (const JsonLineMember& member : json_line_members()) keys.push_back(member.name);
  std::vector<std::string> found;
  for (const auto& item : doc.items()) found.push_back(item.key());
  EXPECT_EQ(found, keys);
  EXPECT_EQ(doc["is_vm"], false);
  EXPECT_EQ(doc["runs"], 1);
  EXPECT_EQ(doc["score"], doc["score_min"]);
  EXPECT_EQ(doc["score"], doc["score_max"]);
  EXPECT_EQ(doc["stream_best_threads"], 2);
  EXPECT_TRUE(doc["logical_cpus"].is_number_integer());
}

// The tests read the line through their own record of its figures: each of
// its fields must hold its member's kind of value.
TEST(JsonLine, EachMemberHasATestFieldOfItsKind) {
  ASSERT_EQ(std::size(json_member_fields), json_line_members().size());
  for (std::size_t i = 0; i < json_line_members().size(); ++i) {
    const JsonLineMember& member = json_line_members()[i];
    EXPECT_EQ(json_member_fields[i].index(), member.value(Report{}).index()) << member.name;
  }
  EXPECT_STREQ(json_value_kind(json_line_members()[0]), "text");
  EXPECT_STREQ(json_value_kind(json_line_members()[1]), "integer");
  EXPECT_STREQ(json_value_kind(json_line_members()[2]), "decimal");
  EXPECT_STREQ(json_value_kind(json_line_members()[3]), "boolean");
  EXPECT_STREQ(json_value_kind(json_line_members()[20]), "list");
}

TEST(JsonLine, ValuesThatAreNotFiniteAreNull) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  Report report = fixture_report();
  report.system.mem_gb = nan;
  report.peak.score = nan;
  report.score_min = -inf;
  report.score_max = inf;
  report.peak.simplex.kips = inf;
  report.peak.gather_8mb.ns = -nan;
  report.peak.dram.ns = 95.67;
  const std::string line = format_json_line(report);
  EXPECT_NE(line.find("\"mem_gb\":null,"), std::string::npos) << line;
  EXPECT_NE(line.find("\"score\":null,\"tier\":\"C\",\"runs\":1,\"score_min\":null,"
                      "\"score_max\":null,\"simplex_kips\":null,"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("\"gather_8mb_ns\":null,"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(",\"dram_ns\":95.7,\"disturbed\":[],\"format_version\":1}\n")) << line;

  const ordered_json doc = ordered_json::parse(line);
  for (const char* key :
       {"mem_gb", "score", "score_min", "score_max", "simplex_kips", "gather_8mb_ns"}) {
    EXPECT_TRUE(doc[key].is_null()) << key;
  }
  EXPECT_EQ(doc.size(), json_line_members().size());
  EXPECT_EQ(doc["simplex_score"], 122.5);
}

TEST(JsonLine, ProcessorNamesRoundTripAsEscaped) {
  struct Case {
    std::string cpu;
    std::string decoded;
  };
  const Case cases[] = {
      {"Unknown CPU", "Unknown CPU"},
      {"Say \"hi\" C:\\cpu\\", "Say \"hi\" C:\\cpu\\"},
      {"tab\there", "tabhere"},
      {"line\nfeed\r\x01\x1f end", "linefeed end"},
      {"\x7f \xC3\xA9t\xC3\xA9 \xE5\xB9\xB3", " \xC3\xA9t\xC3\xA9 \xE5\xB9\xB3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Report report = fixture_report();
    report.system.cpu = c.cpu;
    const std::string line = format_json_line(report);
    const ordered_json doc = ordered_json::parse(line);
    EXPECT_EQ(doc["cpu"], c.decoded) << line;
  }
}

}  // namespace talvorin
