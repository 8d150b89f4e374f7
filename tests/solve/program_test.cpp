#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "subprocess.hpp"
#include "support/temporary_file_tree.hpp"

namespace {

const std::string suite = TALVORIN_SUITE_SOURCE;

Finished run_solve(std::vector<std::string> args) {
  ProcessSpec spec;
  spec.args = std::move(args);
  return run_talvorin(spec, 120);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A model with x + y <= -1 and x, y >= 0: no feasible point.
const char* infeasible_mps =
    "NAME          NOPOINT\nROWS\n N  COST\n L  LIM\nCOLUMNS\n    X         COST      1.0\n"
    "    X         LIM       1.0\n    Y         COST      1.0\n    Y         LIM       1.0\n"
    "RHS\n    RHS       LIM       -1.0\nENDATA\n";
// Minimise -x with x >= 0 and nothing above it: no bound on the objective.
const char* unbounded_mps =
    "NAME          NOFLOOR\nROWS\n N  COST\n G  LIM\nCOLUMNS\n    X         COST      -1.0\n"
    "    X         LIM       1.0\nRHS\n    RHS       LIM       1.0\nENDATA\n";
// A small model whose optimum is 1 (x >= 1, minimise x).
const char* tiny_mps =
    "NAME          TINY\nROWS\n N  COST\n G  LIM\nCOLUMNS\n    X         COST      1.0\n"
    "    X         LIM       1.0\nRHS\n    RHS       LIM       1.0\nENDATA\n";

TEST(SolveProgram, JsonLineOfTwoSuiteInstancesIsStrictAndReachesTheirOptima) {
  const Finished run =
      run_solve({"--json", "--repeat", "2", "--objective", "-464.75314286", suite + "/afiro.mps.gz",
                 "--objective", "-64.575077059", suite + "/sc50a.mps.gz"});
  ASSERT_TRUE(run.exited) << run.err;
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_TRUE(run.out.ends_with("}\n"));
  const nlohmann::json json = nlohmann::json::parse(run.out);
  for (const char* member : {"cpu", "logical_cpus", "mem_gb", "is_vm", "solver", "solver_version",
                             "command", "repeat", "instances", "geomean_s"}) {
    EXPECT_TRUE(json.contains(member)) << member;
  }
  EXPECT_EQ(json["solver"], "CLP");
  EXPECT_EQ(json["repeat"], 2);
  ASSERT_EQ(json["instances"].size(), 2u);
  for (const nlohmann::json& instance : json["instances"]) {
    EXPECT_EQ(instance["check"], "ok") << instance;
    EXPECT_GT(instance["best_s"].get<double>(), 0.0);
  }
  EXPECT_GT(json["geomean_s"].get<double>(), 0.0);
  // One progress line per instance, and nothing else.
  const std::vector<std::string> lines = split_lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_TRUE(lines[0].starts_with("talvorin-solve: 1/2 " + suite + "/afiro.mps.gz: best "));
  EXPECT_TRUE(lines[1].starts_with("talvorin-solve: 2/2 " + suite + "/sc50a.mps.gz: best "));
}

TEST(SolveProgram, AnObjectiveOffTheExpectedOneIsShownUntimedWithStatusTwo) {
  const Finished run = run_solve({"--repeat=1", "--objective", "-464", suite + "/afiro.mps.gz"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.out.find("WRONG -464.7531429, expected -464"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("none, an objective check failed"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("objective check failed, not timed"), std::string::npos) << run.err;
}

// Each fault: one line on stderr naming it, nothing on stdout, status 1.
TEST(SolveProgram, BadInputGivesOneLineAndStatusOne) {
  const std::string afiro = read_file(suite + "/afiro.mps.gz");
  const std::string tiny = tiny_mps;
  const TemporaryFileTree files({
      {"garbage.mps", "this is not\na linear program\n"},
      {"cut.mps", tiny.substr(0, tiny.find("RHS"))},
      {"cut.mps.gz", afiro.substr(0, afiro.size() / 2)},
      {"infeasible.mps", infeasible_mps},
      {"unbounded.mps", unbounded_mps},
      {"folder/keep", ""},
  });
  const std::string dir = files.path().string();
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{dir + "/missing.mps"}, "cannot open " + dir + "/missing.mps: No such file or directory"},
      {{dir + "/folder"}, dir + "/folder is not a readable MPS file"},
      {{dir + "/garbage.mps"}, dir + "/garbage.mps is not a readable MPS file"},
      {{dir + "/cut.mps"}, dir + "/cut.mps is not a readable MPS file"},
      {{dir + "/cut.mps.gz"}, dir + "/cut.mps.gz is not a readable MPS file"},
      {{dir + "/infeasible.mps"}, dir + "/infeasible.mps: CLP found no optimum: primal infeasible"},
      {{dir + "/unbounded.mps"},
       dir + "/unbounded.mps: CLP found no optimum: dual infeasible (unbounded)"},
      {{"--command", "false", suite + "/afiro.mps.gz"},
       "the command failed with exit status 1 on " + suite + "/afiro.mps.gz"},
      {{"--command", "no-such-solver-for-talvorin {}", suite + "/afiro.mps.gz"},
       "the command was not found (the shell returned 127) on " + suite + "/afiro.mps.gz"},
      {{"--repeat", "0"}, "--repeat takes a whole number from 1 to 100, not '0'"},
      {{"--suite-dir", dir + "/folder"},
       "cannot open " + dir + "/folder/afiro.mps.gz: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--repeat=1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished run = run_solve(args);
    ASSERT_FALSE(run.timed_out) << c.line;
    ASSERT_TRUE(run.exited) << c.line << ": signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1) << c.line;
    EXPECT_EQ(run.out, "") << c.line;
    const std::vector<std::string> lines = split_lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("talvorin-solve: " + c.line)) << run.err;
  }
}

// A stand-in solver that notes each path it gets: a file name with blanks,
// quotes and a command substitution reaches it whole and runs nothing.
TEST(SolveProgram, CommandTimesAStandInSolverAndPassesThePathWhole) {
  const std::string tiny = tiny_mps;
  const std::string name = "a b 'c' $(touch injected) ;x.mps";
  const TemporaryFileTree files({{name, tiny}, {"solver.sh", ""}});
  const std::string dir = files.path().string();
  const std::string solver = dir + "/solver.sh";
  std::ofstream(solver) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/seen\"\n"
                           "echo noise on stdout\necho noise on stderr >&2\n";
  ::chmod(solver.c_str(), 0755);
  const Finished run =
      run_solve({"--json", "--repeat", "3", "--command", "'" + solver + "' {}", dir + "/" + name});
  ASSERT_TRUE(run.exited) << run.err;
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["solver"], "command");
  EXPECT_EQ(json["command"], "'" + solver + "' {}");
  EXPECT_TRUE(json["solver_version"].is_null());
  const nlohmann::json& instance = json["instances"][0];
  EXPECT_EQ(instance["check"], "unchecked");
  EXPECT_EQ(instance["rows"], 1);
  EXPECT_TRUE(instance["iterations"].is_null());
  EXPECT_GT(instance["best_s"].get<double>(), 0.0);
  const std::string path = dir + "/" + name;
  EXPECT_EQ(read_file(files.path() / "seen"), path + "\n" + path + "\n" + path + "\n");
  EXPECT_FALSE(std::filesystem::exists(files.path() / "injected"));
  EXPECT_FALSE(std::filesystem::exists("injected"));
}

}  // namespace
