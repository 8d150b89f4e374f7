#include "solve/solve_report.hpp"

#include <cmath>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/hostile_names.hpp"

namespace {

using talvorin::InstanceFigures;
using talvorin::ObjectiveCheck;

TEST(CheckObjective, IsRelativeToTheExpectedValueAndAtLeastAbsolute1e6) {
  EXPECT_EQ(talvorin::check_objective(1000.0009, 1000.0), ObjectiveCheck::ok);
  EXPECT_EQ(talvorin::check_objective(1000.0011, 1000.0), ObjectiveCheck::wrong);
  EXPECT_EQ(talvorin::check_objective(-1000.0011, -1000.0), ObjectiveCheck::wrong);
  // Near zero the scale is 1, not the tiny expected value.
  EXPECT_EQ(talvorin::check_objective(9e-7, 0.0), ObjectiveCheck::ok);
  EXPECT_EQ(talvorin::check_objective(1.1e-6, 0.0), ObjectiveCheck::wrong);
  EXPECT_EQ(talvorin::check_objective(5.0, std::nullopt), ObjectiveCheck::no_optimum);
}

TEST(GeometricMean, OfTheBestTimesOfTheInstancesThatSucceeded) {
  std::vector<InstanceFigures> instances(3);
  instances[0].best_s = 0.5;
  instances[1].best_s = 8.0;
  instances[2].outcome = talvorin::InstanceOutcome::failed;
  EXPECT_DOUBLE_EQ(*talvorin::geometric_mean_s(instances), 2.0);
  EXPECT_EQ(talvorin::succeeded_count(instances), 2u);
  instances[0].outcome = talvorin::InstanceOutcome::wrong;
  instances[0].best_s.reset();
  instances[1].outcome = talvorin::InstanceOutcome::timed_out;
  instances[1].best_s.reset();
  EXPECT_FALSE(talvorin::geometric_mean_s(instances).has_value());
  EXPECT_EQ(talvorin::succeeded_count(instances), 0u);
  EXPECT_FALSE(talvorin::geometric_mean_s({}).has_value());
}

InstanceFigures sized(const char* name, std::int32_t rows, std::int32_t columns,
                      std::int64_t nonzeros) {
  InstanceFigures figures;
  figures.name = name;
  figures.rows = rows;
  figures.columns = columns;
  figures.nonzeros = nonzeros;
  return figures;
}

talvorin::SolveReport sample_report() {
  talvorin::SolveReport report;
  report.system.cpu = "Test \"CPU\"\n";
  report.system.logical_cpus = 4;
  report.system.mem_gb = 15.6;
  report.system.is_vm = true;
  report.solver = "CLP";
  report.solver_version = "1.17.6";
  report.method = "dual";
  InstanceFigures afiro = sized("afiro", 27, 32, 83);
  afiro.iterations = 20;
  afiro.objective = -464.753142857;
  afiro.expected = -464.75314286;
  afiro.check = ObjectiveCheck::ok;
  afiro.best_s = 0.0002;
  afiro.cpu_s = 0.00019;
  InstanceFigures off = sized("off.mps", 10, 20, 30);
  off.iterations = 7;
  off.objective = 2.0;
  off.expected = 1.0;
  off.check = ObjectiveCheck::wrong;
  off.outcome = talvorin::InstanceOutcome::wrong;
  report.instances = {afiro, off};
  return report;
}

TEST(FormatSolveTable, ShowsEachInstanceAndAFailedCheckWithoutATime) {
  const std::string rule = std::string(107, '-') + "\n";
  const std::string expected =
      "TALVORIN-SOLVE | CLP 1.17.6, dual simplex, 1 thread, best of 3 | Test \"CPU\" (4T, 16GB) "
      "[VM]\n" +
      rule +
      "Instance            Rows  Columns  Nonzeros Iterations     Best s      CPU s    us/iter  "
      "Objective\n"
      "afiro                 27       32        83         20   0.000200   0.000190      10.00  ok "
      "-464.7531429\n"
      "off.mps               10       20        30          7          -          -          -  "
      "WRONG 2, expected 1\n" +
      rule +
      "Geometric mean of the best times: 0.000200 s over the 1 of 2 instances that succeeded\n";
  EXPECT_EQ(talvorin::format_solve_table(sample_report()), expected);
}

// Copies at once get a table of their scaling; a solve that got under 90 %
// of a processor, a note; a command timed whole, its start-up cost.
TEST(FormatSolveTable, ShowsCopiesBusySolvesAndACommandsStartUp) {
  talvorin::SolveReport report = sample_report();
  report.instances.pop_back();
  report.copies = 2;
  report.instances[0].cpu_s = 0.0001;
  report.instances[0].median_s = 0.0004;
  report.instances[0].alone_s = 0.0003;
  report.command_start_s = 0.001;
  const std::string rule = std::string(107, '-') + "\n";
  const std::string table = talvorin::format_solve_table(report);
  EXPECT_TRUE(table.starts_with(
      "TALVORIN-SOLVE | CLP 1.17.6, dual simplex, 1 thread, 2 copies at once, best of 3 |"))
      << table;
  const std::string tail =
      rule +
      "Copies at once      Alone s   Median s  Solves/hour  Speedup Efficiency\n"
      "afiro              0.000300   0.000400     18000000     1.50       0.75\n" +
      rule +
      "Note: the machine was busy: afiro's best solve ran 50 % of its time\n"
      "Note: the command was timed whole, start-up and file reading included (an empty one, "
      "/bin/sh -c :, takes 0.001000 s); such times cannot be compared with in-process solves\n"
      "Geometric mean of the best times: 0.000200 s over 1 instance\n";
  EXPECT_TRUE(table.ends_with(tail)) << table;
}

// Copies that came out more than 1.05 times as efficient as one copy met
// another machine state than it did: shown as disturbed, never as a gain.
TEST(FormatSolveTable, ShowsCopiesPastTheirPossibleEfficiencyAsDisturbed) {
  talvorin::SolveReport report = sample_report();
  report.copies = 2;
  report.instances[0].median_s = 0.0004;
  report.instances[0].alone_s = 0.00043;  // efficiency 1.075
  report.instances[1] = report.instances[0];
  report.instances[1].name = "ok";
  report.instances[1].alone_s = 0.00041;  // 1.025, within the margin
  const std::string table = talvorin::format_solve_table(report);
  EXPECT_NE(table.find("afiro              0.000430   0.000400     18000000     2.15  disturbed\n"
                       "ok                 0.000410   0.000400     18000000     2.05       1.02\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Note: afiro's copies came out 1.07 times as efficient as one copy alone, "
                       "which copies at once cannot be: the machine's speed changed between the "
                       "measurements; measure again on a quiet machine\n"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.find("Note: ok's"), std::string::npos) << table;
}

// A file shows by its base name; the column widens for a long one. A failed
// and a timed-out instance show their reason and no figures.
TEST(FormatSolveTable, ShowsFailuresWithTheirReasonAndFilesByTheirBaseName) {
  talvorin::SolveReport report = sample_report();
  report.instances.resize(1);
  report.instances[0].name = "/a/long/folder/afiro.mps.gz";
  InstanceFigures missing;
  missing.name = "/data/a-name-longer-than-sixteen.mps";
  missing.outcome = talvorin::InstanceOutcome::failed;
  missing.reason = "no such file";
  InstanceFigures slow = sized("slow.mps", 5, 6, 7);
  slow.outcome = talvorin::InstanceOutcome::timed_out;
  slow.reason = "timed out after 600 s";
  report.instances.push_back(missing);
  report.instances.push_back(slow);
  const std::string table = talvorin::format_solve_table(report);
  const std::string rows =
      "Instance                          Rows  Columns  Nonzeros Iterations     Best s      CPU s  "
      "  us/iter  Objective\n"
      "afiro.mps.gz                        27       32        83         20   0.000200   0.000190  "
      "    10.00  ok -464.7531429\n"
      "a-name-longer-than-sixteen.mps       -        -         -          -          -          -  "
      "        -  failed: no such file\n"
      "slow.mps                             5        6         7          -          -          -  "
      "        -  timed out after 600 s\n";
  EXPECT_NE(table.find(rows), std::string::npos) << table;
  EXPECT_TRUE(table.ends_with(
      "Geometric mean of the best times: 0.000200 s over the 1 of 3 instances that succeeded\n"));
  report.instances.resize(1);
  EXPECT_TRUE(talvorin::format_solve_table(report).ends_with(
      "Geometric mean of the best times: 0.000200 s over 1 instance\n"));
}

TEST(FormatSolveJson, IsOneStrictJsonLineWithTheMachineAndEveryInstance) {
  talvorin::SolveReport report = sample_report();
  report.instances.pop_back();
  const std::string line = talvorin::format_solve_json(report);
  ASSERT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json["cpu"], "Test \"CPU\"");
  EXPECT_EQ(json["logical_cpus"], 4);
  EXPECT_EQ(json["mem_gb"], 15.6);
  EXPECT_EQ(json["is_vm"], true);
  EXPECT_EQ(json["solver"], "CLP");
  EXPECT_EQ(json["solver_version"], "1.17.6");
  EXPECT_EQ(json["method"], "dual");
  EXPECT_TRUE(json["command"].is_null());
  EXPECT_TRUE(json["command_start_s"].is_null());
  EXPECT_EQ(json["repeat"], 3);
  EXPECT_EQ(json["jobs"], 1);
  ASSERT_EQ(json["instances"].size(), 1u);
  const nlohmann::json& afiro = json["instances"][0];
  EXPECT_EQ(afiro["name"], "afiro");
  EXPECT_EQ(afiro["rows"], 27);
  EXPECT_EQ(afiro["columns"], 32);
  EXPECT_EQ(afiro["nonzeros"], 83);
  EXPECT_EQ(afiro["iterations"], 20);
  EXPECT_DOUBLE_EQ(afiro["best_s"].get<double>(), 0.0002);
  EXPECT_DOUBLE_EQ(afiro["iterations_per_s"].get<double>(), 100000.0);
  EXPECT_DOUBLE_EQ(afiro["s_per_iteration"].get<double>(), 1e-5);
  EXPECT_EQ(afiro["timed"], "solver");
  EXPECT_DOUBLE_EQ(afiro["cpu_s"].get<double>(), 0.00019);
  EXPECT_DOUBLE_EQ(afiro["cpu_share"].get<double>(), 0.95);
  EXPECT_EQ(afiro["busy"], false);
  EXPECT_FALSE(afiro.contains("median_s"));
  EXPECT_NEAR(afiro["objective"].get<double>(), -464.753142857, 1e-9);
  EXPECT_EQ(afiro["check"], "ok");
  EXPECT_EQ(afiro["outcome"], "ok");
  EXPECT_TRUE(afiro["reason"].is_null());
  EXPECT_DOUBLE_EQ(json["geomean_s"].get<double>(), 0.0002);
  EXPECT_EQ(json["geomean_instances"], 1);
}

// The line ends with what disturbed the run and its format's version, in
// that order: a busy solve and copies past their possible efficiency are
// the kinds this program can tell.
TEST(FormatSolveJson, EndsWithTheDisturbancesAndTheFormatVersion) {
  const auto sample = [](bool busy, bool copies) {
    talvorin::SolveReport report = sample_report();
    report.copies = 2;
    report.instances[0].cpu_s = busy ? 0.0001 : 0.0002;
    report.instances[0].median_s = 0.0004;
    report.instances[0].alone_s = copies ? 0.0005 : 0.0003;
    return report;
  };
  const struct {
    bool busy;
    bool copies;
    std::vector<std::string> kinds;
  } cases[] = {{false, false, {}},
               {true, false, {"busy"}},
               {false, true, {"copies"}},
               {true, true, {"busy", "copies"}}};
  for (const auto& c : cases) {
    const nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(talvorin::format_solve_json(sample(c.busy, c.copies)));
    auto last = json.items().begin();
    std::advance(last, json.size() - 2);
    EXPECT_EQ(last.key(), "disturbed");
    EXPECT_EQ(last.value(), nlohmann::ordered_json(c.kinds)) << json.dump();
    ++last;
    EXPECT_EQ(last.key(), "format_version");
    EXPECT_EQ(last.value(), 1);
  }
}

TEST(FormatSolveJson, AnInstanceThatDidNotSucceedHasNoTimeAndStaysOutOfTheMean) {
  talvorin::SolveReport report = sample_report();
  InstanceFigures missing;
  missing.name = "/data/missing.mps";
  missing.outcome = talvorin::InstanceOutcome::failed;
  missing.reason = "no such file";
  report.instances.push_back(missing);
  const nlohmann::json json = nlohmann::json::parse(talvorin::format_solve_json(report));
  const nlohmann::json& off = json["instances"][1];
  EXPECT_EQ(off["check"], "wrong");
  EXPECT_EQ(off["outcome"], "wrong");
  EXPECT_TRUE(off["best_s"].is_null());
  EXPECT_TRUE(off["iterations_per_s"].is_null());
  const nlohmann::json& gone = json["instances"][2];
  EXPECT_EQ(gone["name"], "/data/missing.mps");
  EXPECT_EQ(gone["outcome"], "failed");
  EXPECT_EQ(gone["reason"], "no such file");
  EXPECT_TRUE(gone["rows"].is_null());
  EXPECT_TRUE(gone["best_s"].is_null());
  EXPECT_DOUBLE_EQ(json["geomean_s"].get<double>(), 0.0002);
  EXPECT_EQ(json["geomean_instances"], 1);
}

// A processor, file or command name from outside shows in the table, the
// progress line and the JSON line as it does in talvorin's report.
TEST(HostileNames, ReachTheTableProgressAndJsonShownAlike) {
  for (const talvorin::test::HostileName& c : talvorin::test::hostile_names()) {
    talvorin::SolveReport report = sample_report();
    report.system.cpu = c.name;
    report.instances.resize(1);
    report.instances[0].name = c.name;
    const std::string table = talvorin::format_solve_table(report);
    EXPECT_NE(table.find("| " + c.shown + " (4T, 16GB) [VM]\n"), std::string::npos) << c.what;
    const std::string padding(c.shown.size() < 16 ? 16 - c.shown.size() : 0, ' ');
    EXPECT_NE(table.find("\n" + c.shown + padding + "      27 "), std::string::npos) << c.what;
    EXPECT_EQ(talvorin::format_progress(report.instances[0], 1, 1),
              "1/1 " + c.shown + ": best 0.000200 s")
        << c.what;
    nlohmann::json json = nlohmann::json::parse(talvorin::format_solve_json(report));
    EXPECT_EQ(json["cpu"], c.shown) << c.what;
    EXPECT_EQ(json["instances"][0]["name"], c.shown) << c.what;

    report.command = c.name;
    EXPECT_NE(talvorin::format_solve_table(report).find("| command: " + c.shown + ", best of 3 |"),
              std::string::npos)
        << c.what;
    json = nlohmann::json::parse(talvorin::format_solve_json(report));
    EXPECT_EQ(json["command"], c.shown) << c.what;
  }
}

TEST(FormatSolveJson, CopiesAtOnceCarryTheirScaling) {
  talvorin::SolveReport report = sample_report();
  report.instances.pop_back();
  report.copies = 2;
  report.instances[0].median_s = 0.0004;
  report.instances[0].alone_s = 0.0003;
  const nlohmann::json json = nlohmann::json::parse(talvorin::format_solve_json(report));
  EXPECT_EQ(json["jobs"], 2);
  const nlohmann::json& afiro = json["instances"][0];
  EXPECT_DOUBLE_EQ(afiro["median_s"].get<double>(), 0.0004);
  EXPECT_DOUBLE_EQ(afiro["alone_s"].get<double>(), 0.0003);
  EXPECT_DOUBLE_EQ(afiro["solves_per_hour"].get<double>(), 18000000.0);
  EXPECT_DOUBLE_EQ(afiro["speedup"].get<double>(), 1.5);
  EXPECT_DOUBLE_EQ(afiro["efficiency"].get<double>(), 0.75);
}

// The listing says each solver's methods, the default first, which are
// interior-point ones, and null for a solver the build lacks.
TEST(FormatSolverList, WritesOneLinePerSolverWithNullForAStandIn) {
  constexpr talvorin::SolveMethod built_methods[] = {talvorin::SolveMethod::primal,
                                                     talvorin::SolveMethod::barrier};
  constexpr talvorin::SolveMethod stand_in_methods[] = {talvorin::SolveMethod::simplex};
  const talvorin::LibrarySolver solvers[] = {
      {"built", "Built", built_methods, [] { return std::string("2.0 \"beta\""); }, nullptr},
      {"absent", "Absent", stand_in_methods, [] { return std::string(); }, nullptr},
  };
  EXPECT_EQ(talvorin::format_solver_list(solvers),
            "{\"name\":\"built\",\"label\":\"Built\",\"version\":\"2.0 \\\"beta\\\"\","
            "\"methods\":[{\"name\":\"primal\",\"interior_point\":false},"
            "{\"name\":\"barrier\",\"interior_point\":true}]}\n"
            "{\"name\":\"absent\",\"label\":\"Absent\",\"version\":null,"
            "\"methods\":[{\"name\":\"simplex\",\"interior_point\":false}]}\n");
}

}  // namespace
