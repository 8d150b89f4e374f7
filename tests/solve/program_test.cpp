#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "solve/solvers.hpp"
#include "subprocess.hpp"
#include "support/temporary_file_tree.hpp"

namespace {

const std::string suite = TALVORIN_SUITE_SOURCE;

std::string format_signal_line(int signal) {
  return "talvorin-solve: interrupted by signal " + std::to_string(signal) +
         " after 1 of 2 instances\n";
}

// Whether the process is gone within two seconds: one killed with its
// parent is reaped by init a moment later.
bool gone_soon(int pid) {
  for (int i = 0; i < 100; ++i) {
    if (::kill(pid, 0) != 0) return true;
    ::usleep(20000);
  }
  return false;
}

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
  EXPECT_NE(run.out.find("none, no instance succeeded"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("objective check failed, not timed"), std::string::npos) << run.err;
}

// A usage fault: one line on stderr naming it, nothing on stdout, status 1.
TEST(SolveProgram, BadUsageGivesOneLineAndStatusOne) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--repeat", "0"}, "--repeat takes a whole number from 1 to 100, not '0'"},
      {{"--timeout", "0"}, "--timeout takes a whole number of seconds from 1 to 86400, not '0'"},
      {{"--fast"}, "unknown option --fast (see --help)"},
      {{"--solver", "glpk", "--method", "barrier"},
       "--method takes simplex|interior with GLPK, not 'barrier'"},
      {{"--jobs", "2", "--command", "true"}, "--jobs runs a library's solves, not a --command"},
  };
  for (const auto& c : cases) {
    const Finished run = run_solve(c.args);
    ASSERT_TRUE(run.exited) << c.line << ": signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1) << c.line;
    EXPECT_EQ(run.out, "") << c.line;
    EXPECT_EQ(run.err, "talvorin-solve: " + c.line + "\n");
  }
}

TEST(SolveProgram, VersionAndHelpGoToStdoutWithStatusZero) {
  const Finished version = run_solve({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.out.starts_with("talvorin-solve ")) << version.out;
  EXPECT_EQ(split_lines(version.out).size(), 1u);
  EXPECT_EQ(version.err, "");
  const Finished help = run_solve({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: talvorin-solve ")) << help.out;
  EXPECT_NE(help.out.find("--timeout SECONDS"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--list-solvers"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

// Scripts read the solvers from here: each line strict JSON, CLP and its
// dual simplex first as the defaults, its version known, and the
// interior-point methods those named so (CLP's barrier, GLPK's interior).
TEST(SolveProgram, ListsItsSolversAsJsonLines) {
  const Finished run = run_solve({"--list-solvers"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> methods;
  for (const std::string& line : split_lines(run.out)) {
    const nlohmann::json solver = nlohmann::json::parse(line);
    for (const nlohmann::json& method : solver.at("methods")) {
      const std::string name = method.at("name").get<std::string>();
      methods.push_back(solver.at("name").get<std::string>() + " " + name);
      EXPECT_EQ(method.at("interior_point").get<bool>(), name == "barrier" || name == "interior")
          << line;
    }
    if (solver.at("name") == "clp") {
      EXPECT_TRUE(solver.at("version").is_string()) << line;
    }
  }
  ASSERT_GE(methods.size(), 5u) << run.out;
  EXPECT_EQ(methods.front(), "clp dual");
  EXPECT_NE(std::find(methods.begin(), methods.end(), "glpk interior"), methods.end());
}

// Models that cannot be solved, or must not be: each fails alone with its
// reason, on its progress line and in the table, without a time, and the
// status says that an instance failed. Nothing reaches CLP's reader that it
// mishandles, and nothing waits on a file that is not regular.
TEST(SolveProgram, AnInstanceThatCannotBeSolvedFailsAloneWithItsReason) {
  const std::string afiro = read_file(suite + "/afiro.mps.gz");
  const std::string tiny = tiny_mps;
  const std::string rows = tiny.substr(0, tiny.find("COLUMNS"));
  const std::string columns = tiny.substr(tiny.find("COLUMNS"));
  const TemporaryFileTree files({
      {"garbage.mps", "this is not\na linear program\n"},
      {"cut.mps", tiny.substr(0, tiny.find("RHS"))},
      {"cut.mps.gz", afiro.substr(0, afiro.size() / 2)},
      {"infeasible.mps", infeasible_mps},
      {"unbounded.mps", unbounded_mps},
      {"long-row.mps", rows + " L  " + std::string(200, 'R') + "\n" + columns},
      {"long-name.mps",
       "NAME          " + std::string(170, 'N') + "\n" + tiny.substr(tiny.find("ROWS"))},
      {"integer.mps", rows + "COLUMNS\n    MARKER    'MARKER'      'INTORG'\n" + columns.substr(8)},
      {"quadratic.mps",
       tiny.substr(0, tiny.find("ENDATA")) + "QUADOBJ\n    X         X         1.0\nENDATA\n"},
      {"binary.mps", tiny.substr(0, tiny.find("ENDATA")) + "BOUNDS\n BV BND       X\nENDATA\n"},
      {"sense.mps", "NAME          S\nOBJSENSE\n    FARTHEST\n" + tiny.substr(tiny.find("ROWS"))},
      {"nul.mps", std::string("NAME\0", 5)},
      {"folder/keep", ""},
  });
  const std::string dir = files.path().string();
  ASSERT_EQ(::mkfifo((dir + "/fifo.mps").c_str(), 0600), 0);
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {dir + "/missing.mps", "no such file"},
      {"-", "no such file"},
      {"stdin", "no such file"},
      {dir + "/folder", "the file is not a regular file"},
      {dir + "/fifo.mps", "the file is not a regular file"},
      {dir + "/garbage.mps",
       "line 1: no NAME line first, which CLP's reader needs to read it as MPS"},
      {dir + "/cut.mps", "not a readable MPS file (CLP's reader failed with code "},
      {dir + "/cut.mps.gz", "gzip data cut short"},
      {dir + "/infeasible.mps", "CLP found no optimum: primal infeasible"},
      {dir + "/unbounded.mps", "CLP found no optimum: dual infeasible (unbounded)"},
      {dir + "/long-row.mps",
       "line 5: a name or value longer than 127 bytes, more than CLP's reader takes"},
      {dir + "/long-name.mps",
       "line 1: a name or value longer than 127 bytes, more than CLP's reader takes"},
      {dir + "/integer.mps", "line 6: not a linear program: it marks integer columns ('MARKER')"},
      {dir + "/quadratic.mps",
       "line 10: not a linear program: it has a quadratic objective or constraint (QUADOBJ)"},
      {dir + "/binary.mps", "line 11: not a linear program: bound type BV makes a column integer"},
      {dir + "/sense.mps", "line 3: OBJSENSE takes MIN or MAX, not 'FARTHEST'"},
      {dir + "/nul.mps", "no MPS text: it holds a NUL byte"},
      {"--command", "the command failed with exit status 1"},
      {"--command-missing", "the command was not found (the shell returned 127)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--repeat=1"};
    std::string file = c.file;
    if (c.file == "--command") args.insert(args.end(), {"--command", "false"});
    if (c.file == "--command-missing") {
      args.insert(args.end(), {"--command", "no-such-solver-for-talvorin {}"});
    }
    if (c.file.starts_with("--command")) file = suite + "/afiro.mps.gz";
    args.push_back(file);
    const Finished run = run_solve(args);
    ASSERT_FALSE(run.timed_out) << c.reason;
    ASSERT_TRUE(run.exited) << c.reason << ": signal " << run.signal;
    EXPECT_EQ(run.exit_status, 3) << c.reason;
    const std::vector<std::string> lines = split_lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("talvorin-solve: 1/1 " + file + ": failed: " + c.reason))
        << run.err;
    EXPECT_NE(run.out.find("  failed: " + c.reason), std::string::npos) << run.out;
    EXPECT_TRUE(
        run.out.ends_with("Geometric mean of the best times: none, no instance succeeded\n"))
        << run.out;
  }
}

// The finished solves stand beside the one that failed, whichever comes last.
TEST(SolveProgram, OneBadInstanceAmongGoodOnesTakesNothingFromThem) {
  const Finished run = run_solve({"--json", "--repeat=1", suite + "/afiro.mps.gz",
                                  suite + "/sc50a.mps.gz", suite + "/missing.mps.gz"});
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exit_status, 3);
  const nlohmann::json json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json["instances"].size(), 3u);
  EXPECT_EQ(json["instances"][0]["outcome"], "ok");
  EXPECT_GT(json["instances"][1]["best_s"].get<double>(), 0.0);
  EXPECT_EQ(json["instances"][2]["outcome"], "failed");
  EXPECT_EQ(json["instances"][2]["reason"], "no such file");
  EXPECT_TRUE(json["instances"][2]["best_s"].is_null());
  EXPECT_GT(json["geomean_s"].get<double>(), 0.0);
  EXPECT_EQ(json["geomean_instances"], 2);
}

// An address space too small for the larger model: that instance fails with
// a line that says so, never a crash or a kill without a word, and the small
// one keeps its time.
TEST(SolveProgram, AMemoryLimitFailsTheInstanceThatNeedsMoreWithAMessage) {
  ProcessSpec spec;
  spec.args = {"--repeat=1", suite + "/afiro.mps.gz", suite + "/dfl001.mps.gz"};
  spec.address_space_bytes = 28u << 20;
  const Finished run = run_talvorin(spec, 120);
  ASSERT_TRUE(run.exited) << "signal " << run.signal << ": " << run.err;
  EXPECT_EQ(run.exit_status, 3) << run.err;
  const std::vector<std::string> lines = split_lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_NE(lines[0].find("afiro.mps.gz: best "), std::string::npos) << run.err;
  EXPECT_TRUE(lines[1].ends_with("dfl001.mps.gz: failed: not enough memory to solve it") ||
              lines[1].ends_with("dfl001.mps.gz: failed: not enough memory to read it"))
      << run.err;
}

// OBJSENSE MAX is honoured wherever its value stands, under both spellings;
// a path far longer than CLP's reader takes is no matter, and a duplicate
// name's note from CLP does not reach stdout.
TEST(SolveProgram, ReadsWhatClpsReaderWouldGetWrong) {
  // Maximise x with x <= 4: the optimum is 4, where minimising gives 0.
  const std::string tail =
      "ROWS\n N  COST\n L  LIM\nCOLUMNS\n    X         COST      1.0\n    X         LIM       1.0\n"
      "RHS\n    RHS       LIM       4.0\nENDATA\n";
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                           std::string(120, 'f') + "/" + std::string(120, 'g');
  const TemporaryFileTree files({
      {"next-line.mps", "NAME          MAXNEXT\nOBJSENSE\n    MAX\n" + tail},
      {"same-line.mps", "NAME          MAXSAME\nOBJSENSE    MAXIMIZE\n" + tail},
      {deep + "/tiny.mps", tiny_mps},
      {"duplicate.mps",
       "NAME          DUP\nROWS\n N  COST\n G  R09\n G  R09\nCOLUMNS\n    X         COST      1.0\n"
       "    X         R09       1.0\nRHS\n    RHS       R09       1.0\nENDATA\n"},
  });
  const std::string dir = files.path().string();
  ASSERT_GT((dir + "/" + deep).size(), 400u);
  const Finished run =
      run_solve({"--json", "--repeat=1", "--objective", "4", dir + "/next-line.mps", "--objective",
                 "4", dir + "/same-line.mps", "--objective", "1", dir + "/" + deep + "/tiny.mps",
                 dir + "/duplicate.mps"});
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(json["instances"][i]["check"], "ok") << json;
  EXPECT_EQ(split_lines(run.out).size(), 1u) << run.out;
}

// A solve or a command past --timeout is stopped, with its whole process
// group, even one that ignores SIGTERM; the status says so.
TEST(SolveProgram, TimedOutCommandIsStoppedWithEverythingItStarted) {
  const TemporaryFileTree files({{"tiny.mps", std::string(tiny_mps)}});
  const std::string pid_file = (files.path() / "pid").string();
  const Finished run =
      run_solve({"--repeat=1", "--timeout=1", "--command",
                 "trap '' TERM; sleep 300 & echo $! > '" + pid_file + "'; wait; : {}",
                 (files.path() / "tiny.mps").string()});
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_NE(run.out.find("  timed out after 1 s\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(": timed out after 1 s"), std::string::npos) << run.err;
  EXPECT_TRUE(gone_soon(std::stoi(read_file(pid_file)))) << "the command's child outlived it";
}

// SIGINT and SIGTERM stop the run: the child process ends, the instances
// finished are written whole, and the program ends by the signal.
TEST(SolveProgram, ASignalStopsTheRunAndKeepsWhatFinished) {
  const TemporaryFileTree files({{"tiny.mps", std::string(tiny_mps)}});
  const std::string pid_file = (files.path() / "pid").string();
  const std::string tiny = (files.path() / "tiny.mps").string();
  const struct {
    int signal;
    std::vector<std::string> args;
  } cases[] = {
      // Ctrl-C during CLP's solve of a large instance.
      {SIGINT, {"--repeat=1", tiny, suite + "/dfl001.mps.gz"}},
      // SIGTERM while the second command runs; the first returns at once.
      {SIGTERM,
       {"--repeat=1", "--command",
        "if [ -e '" + pid_file + ".first' ]; then sleep 300 & echo $! > '" + pid_file +
            "'; wait; fi; touch '" + pid_file + ".first'; : {}",
        tiny, tiny}},
  };
  for (const auto& c : cases) {
    ProcessSpec spec;
    spec.args = c.args;
    spec.signal_to_send = c.signal;
    spec.signal_when_stderr_holds = "1/2 ";
    // A command that has just started may not have written its pid yet.
    if (c.signal == SIGTERM) spec.args.insert(spec.args.begin(), "--timeout=30");
    const Finished run = run_talvorin(spec, 120);
    ASSERT_FALSE(run.exited) << run.err;
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_NE(run.err.find(format_signal_line(c.signal)), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.ends_with("over 1 instance\n")) << run.out;
    EXPECT_EQ(run.out.find("dfl001"), std::string::npos) << run.out;
  }
  if (std::filesystem::exists(pid_file)) {
    EXPECT_TRUE(gone_soon(std::stoi(read_file(pid_file)))) << "the command's child outlived it";
  }
}

// Whether a process whose command line holds `text` is still running within
// two seconds: the solve processes forked from talvorin-solve keep its
// arguments, and a command's shell its script.
bool any_process_holds_soon(const std::string& text) {
  for (int i = 0; i < 100; ++i) {
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string line = read_file(entry.path() / "cmdline");
      std::replace(line.begin(), line.end(), '\0', ' ');
      // A zombie has an empty command line and holds nothing.
      found = found || line.find(text) != std::string::npos;
    }
    if (!found) return false;
    ::usleep(20000);
  }
  return true;
}

// Killed with SIGKILL, which it cannot see, talvorin-solve leaves nothing:
// not a solve process, a command's group or a model file.
TEST(SolveProgram, ASigkillLeavesNoProcessAndNoFile) {
  const TemporaryFileTree files({{"tiny.mps", std::string(tiny_mps)}, {"tmp/.keep", ""}});
  const std::string dir = files.path().string();
  const std::string pid_file = dir + "/pid";
  const std::string tiny = dir + "/tiny.mps";
  std::filesystem::remove(dir + "/tmp/.keep");
  ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  const struct {
    std::vector<std::string> args;
    const char* kill_when_stderr_holds;  // or the command kills it
  } runs[] = {
      // During CLP's solve of a large instance, in a process of its own.
      {{"--repeat=1", tiny, suite + "/dfl001.mps.gz"}, "1/2 "},
      // The second command starts a process of its own, then kills
      // talvorin-solve, its parent, and waits.
      {{"--repeat=1", "--timeout=60", "--command",
        "if [ -e '" + pid_file + ".first' ]; then sleep 300 & echo $! > '" + pid_file +
            "'; kill -9 $PPID; wait; fi; touch '" + pid_file + ".first'; : {}",
        tiny, tiny},
       ""},
  };
  for (const auto& r : runs) {
    ProcessSpec spec;
    spec.args = r.args;
    spec.signal_to_send = *r.kill_when_stderr_holds != '\0' ? SIGKILL : 0;
    spec.signal_when_stderr_holds = r.kill_when_stderr_holds;
    const Finished run = run_talvorin(spec, 120);
    EXPECT_EQ(run.signal, SIGKILL) << run.err;
    EXPECT_FALSE(any_process_holds_soon(dir)) << r.args.back();
  }
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(std::filesystem::exists(pid_file)) << "the command did not start its process";
  EXPECT_TRUE(gone_soon(std::stoi(read_file(pid_file)))) << "the command's child outlived it";
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp"));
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
  EXPECT_EQ(instance["timed"], "command");
  EXPECT_TRUE(instance["cpu_s"].is_number()) << instance;
  EXPECT_GT(json["command_start_s"].get<double>(), 0.0);
  const std::string path = dir + "/" + name;
  EXPECT_EQ(read_file(files.path() / "seen"), path + "\n" + path + "\n" + path + "\n");
  EXPECT_FALSE(std::filesystem::exists(files.path() / "injected"));
  EXPECT_FALSE(std::filesystem::exists("injected"));
}

// A copy of a suite's file, under its name, gets the suite's optimum; a
// command that prints its own figures last is timed by them and checked.
TEST(SolveProgram, CommandThatReportsItsSolveIsTimedByItAndChecked) {
  const TemporaryFileTree files(
      {{"afiro.mps.gz", read_file(suite + "/afiro.mps.gz")}, {"right.sh", ""}, {"wrong.sh", ""}});
  const std::string dir = files.path().string();
  std::ofstream(dir + "/right.sh")
      << "#!/bin/sh\necho log line\necho '{\"solve_s\": 0.25, \"objective\": -464.7531429, "
         "\"iterations\": 5}'\n";
  std::ofstream(dir + "/wrong.sh")
      << "#!/bin/sh\necho '{\"solve_s\": 0.25, \"objective\": -400}'\n";
  ::chmod((dir + "/right.sh").c_str(), 0755);
  ::chmod((dir + "/wrong.sh").c_str(), 0755);
  const Finished right =
      run_solve({"--json", "--repeat=1", "--command", dir + "/right.sh", dir + "/afiro.mps.gz"});
  ASSERT_EQ(right.exit_status, 0) << right.err;
  const nlohmann::json json = nlohmann::json::parse(right.out);
  const nlohmann::json& instance = json["instances"][0];
  EXPECT_EQ(instance["timed"], "solver");
  EXPECT_EQ(instance["check"], "ok");
  EXPECT_EQ(instance["iterations"], 5);
  EXPECT_DOUBLE_EQ(instance["best_s"].get<double>(), 0.25);
  EXPECT_TRUE(json["command_start_s"].is_null());
  const Finished wrong =
      run_solve({"--repeat=1", "--command", dir + "/wrong.sh", dir + "/afiro.mps.gz"});
  EXPECT_EQ(wrong.exit_status, 2) << wrong.out;
  EXPECT_NE(wrong.out.find("WRONG -400, expected -464.7531429"), std::string::npos) << wrong.out;
  // An almost right line is no success, and not a command timed whole either.
  std::ofstream(dir + "/wrong.sh")
      << "#!/bin/sh\necho '{\"solve_s\": 1e999, \"objective\": 123}'\n";
  const Finished unreal =
      run_solve({"--json", "--repeat=1", "--command", dir + "/wrong.sh", dir + "/afiro.mps.gz"});
  EXPECT_EQ(unreal.exit_status, 3) << unreal.out;
  const nlohmann::json failed = nlohmann::json::parse(unreal.out)["instances"][0];
  EXPECT_EQ(failed["outcome"], "failed");
  EXPECT_EQ(failed["reason"], "the command's solve_s is not a finite number");
  EXPECT_TRUE(failed["best_s"].is_null());
}

// GLPK's interior point method, two copies at once beside a single one.
TEST(SolveProgram, CopiesAtOnceOfAnotherSolverReportTheirScaling) {
  // A build without GLPK fails needs_glpk instead, unless TALVORIN_ALLOW_SKIPS names glpk.
  if (talvorin::find_library_solver("glpk")->version().empty()) {
    GTEST_SKIP() << "this build has no GLPK";
  }
  const TemporaryFileTree files({{"AFIRO.mps.gz", read_file(suite + "/afiro.mps.gz")}});
  const Finished run = run_solve({"--json", "--repeat=2", "--jobs=2", "--solver=glpk",
                                  "--method=interior", files.path().string() + "/AFIRO.mps.gz"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["solver"], "GLPK");
  EXPECT_EQ(json["method"], "interior");
  EXPECT_EQ(json["jobs"], 2);
  const nlohmann::json& instance = json["instances"][0];
  EXPECT_EQ(instance["check"], "ok");
  EXPECT_TRUE(instance["iterations"].is_null());
  for (const char* member :
       {"best_s", "cpu_s", "median_s", "alone_s", "solves_per_hour", "speedup", "efficiency"}) {
    EXPECT_GT(instance[member].get<double>(), 0.0) << member;
  }
}

}  // namespace

namespace {

// The report goes out whole or not at all, as talvorin's does: a full disk, a
// file-size limit and a reader that is gone are one line and status 1, and a
// results file keeps the lines it had, with no fragment for the next host's
// line to join.
TEST(SolveProgramOutput, AReportThatCannotBeWrittenLeavesTheResultsFileAsItWas) {
  const TemporaryFileTree files({{"results.jsonl", std::string(999, 'x') + "\n"}});
  const std::string results = (files.path() / "results.jsonl").string();
  const std::string earlier = read_file(results);
  for (const int way : {0, 1, 2}) {
    ProcessSpec spec;
    spec.args = {"--json", "--repeat=1", suite + "/afiro.mps.gz"};
    if (way == 0) spec.stdout_to_dev_full = true;
    if (way == 1) spec.stdout_reader_gone = true;
    if (way == 2) {
      spec.stdout_appends_to = results;
      spec.file_size_bytes = earlier.size() + 100;  // room for part of the line
    }
    const Finished run = run_talvorin(spec, 120);
    ASSERT_TRUE(run.exited) << way << ": signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1) << way;
    EXPECT_TRUE(
        run.err.ends_with("talvorin-solve: could not write the report to standard output\n"))
        << run.err;
    EXPECT_EQ(read_file(results), earlier) << way;
  }
}

// A file system that fills during the write: the results file keeps its
// lines. A 16 KiB tmpfs in a mount namespace of the test's own.
TEST(SolveProgramOutput, FullFileSystemLeavesTheEarlierLinesAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  }
  const TemporaryFileTree files({{"keep", std::string()}});
  const std::string directory = (files.path() / "full").string();
  std::filesystem::create_directories(directory);
  ASSERT_EQ(mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
  // The earlier line leaves 300 bytes, less than the report.
  const std::string earlier = std::string(16 * 1024 - 301, 'x') + "\n";
  const std::string results = directory + "/results.jsonl";
  std::ofstream(results, std::ios::binary) << earlier;
  ProcessSpec spec;
  spec.args = {"--json", "--repeat=1", suite + "/afiro.mps.gz"};
  spec.stdout_appends_to = results;
  const Finished run = run_talvorin(spec, 120);
  const std::string after = read_file(results);
  umount(directory.c_str());
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.err.ends_with("talvorin-solve: could not write the report to standard output\n"))
      << run.err;
  EXPECT_EQ(after, earlier);
}

}  // namespace
