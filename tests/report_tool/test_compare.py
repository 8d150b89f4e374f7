"""Before and after: noise bands, verdicts, machines that differ, exit status."""

import json
import subprocess
from typing import Any

import pytest
from support import PROGRAM, line, results, run, write_lines

from talvorin_report import compare, noise
from talvorin_report.results import FIGURES

def row(rows, member):
    """The row of one figure."""
    return next(r for r in rows if r.member == member)


# (before, after, member, verdict, where the band came from), with too few
# lines for the test: the noise band decides, on a log scale, and never
# narrower than the repeatability (score 20 %, simplex 25 %, gather 50 %).
BAND_VERDICTS = [
    # Two runs that agree prove no steadiness: 25.2 and 25.3 before, 24.7
    # after is 2 % down, inside the 20 % of one run.
    ([line(score=25.2), line(score=25.3)], [line(score=24.7)], "score", "within noise", "docs"),
    ([line(), line()], [line(), line()], "score", "within noise", "docs"),
    # A fall to 3.5 % shows even through the 50 % band of the gather score.
    ([line(gather_score=100.0)], [line(gather_score=3.5)], "gather_score", "worse", "docs"),
    # Halving and doubling are the same distance: a latency halved is better,
    # +45 % and -31 % are both inside the 50 % band.
    ([line(gather_8mb_ns=20.0)], [line(gather_8mb_ns=10.0)], "gather_8mb_ns", "better", "docs"),
    ([line(gather_8mb_ns=20.0)], [line(gather_8mb_ns=29.0)], "gather_8mb_ns", "within noise",
     "docs"),
    ([line(gather_8mb_ns=29.0)], [line(gather_8mb_ns=20.0)], "gather_8mb_ns", "within noise",
     "docs"),
    ([line(dram_ns=100.0)], [line(dram_ns=140.0)], "dram_ns", "worse", "docs"),
    ([line(simplex_score=100.0)], [line(simplex_score=50.0)], "simplex_score", "worse", "docs"),
    ([line(simplex_score=100.0)], [line(simplex_score=101.0)], "simplex_score", "within noise",
     "docs"),
    ([line(gather_score=0.0)], [line(gather_score=0.0)], "gather_score", "within noise", "docs"),
    # A spread wider than the repeatability is used: 60..140 around 100 is
    # 80 %, so 150 is within it.
    ([line(score=100.0), line(score=60.0), line(score=140.0)], [line(score=150.0)],
     "score", "within noise", "runs"),
    # --runs 3 ranged 50..100 before: a 50 % band for the score.
    ([line(runs=3, score=100.0, score_min=50.0, score_max=100.0)], [line(score=140.0)],
     "score", "within noise", "range"),
    ([line(runs=3, score=100.0, score_min=50.0, score_max=100.0)], [line(score=160.0)],
     "score", "better", "range"),
    # The last decimal moves by 0.1 through rounding alone.
    ([line(l2_ns=0.1)], [line(l2_ns=0.2)], "l2_ns", "within noise", "docs"),
]


@pytest.mark.parametrize("before, after, member, verdict, source", BAND_VERDICTS)
def test_verdicts_from_the_noise_band(before, after, member, verdict, source):
    found = row(compare.compare(results(*before), results(*after)).rows, member)
    assert (found.verdict, found.band.source, found.p_value) == (verdict, source, None)


def runs_of(member, values):
    return [line(**{member: value}) for value in values]


# Ten runs a side, 100.0 to 102.7.
TEN = [100.0 + 0.3 * i for i in range(10)]

# (before, after, member, verdict) with enough lines for the Mann-Whitney test.
TESTED_VERDICTS = [
    # After consistently 2.5 % slower: 99 of 100 pairs slower, p 0.0002.
    (TEN, [v * 0.975 for v in TEN], "score", "worse"),
    (TEN, [v * 1.025 for v in TEN], "score", "better"),
    # The same runs shuffled between the sides.
    (TEN[::2], TEN[1::2], "score", "within noise"),
    # Lower is better for a latency.
    (TEN, [v * 1.025 for v in TEN], "dram_ns", "worse"),
    # Four against four, wholly apart: the smallest p there is, 0.029.
    (TEN[:4], TEN[6:], "stream_score", "better"),
]


@pytest.mark.parametrize("before, after, member, verdict", TESTED_VERDICTS)
def test_verdicts_from_the_mann_whitney_test(before, after, member, verdict):
    found = row(compare.compare(results(*runs_of(member, before)),
                                results(*runs_of(member, after))).rows, member)
    assert (found.verdict, found.band) == (verdict, None)
    assert (found.p_value < 0.05) == (verdict != "within noise")


def test_the_interval_holds_the_change_and_alpha_sets_the_level():
    before, after = results(*runs_of("score", TEN)), results(*runs_of("score", [v * 0.975
                                                                              for v in TEN]))
    found = row(compare.compare(before, after).rows, "score")
    low, high = found.interval
    assert low < -0.025 < high < 0
    wider = row(compare.compare(before, after, alpha=0.001).rows, "score").interval
    assert wider[0] < low and wider[1] > high
    # Four against four cannot reach p < 0.01, so the band decides.
    four = compare.compare(results(*runs_of("score", TEN[:4])),
                           results(*runs_of("score", TEN[6:])), alpha=0.01)
    assert row(four.rows, "score").band == noise.Band(0.2, "docs")


# Five against five with three pairs of lines reversed once showed
# "p=0.056 +0.5..+11.0% within noise": the interval came from a normal
# approximation, the p-value from the exact test.
AGREEMENT_CASES = [
    ([100.0, 101.0, 102.0, 103.0, 104.0], [101.5, 110.0, 111.0, 112.0, 113.0]),
    ([100.0, 101.0, 102.0, 103.0, 104.0], [104.5, 110.0, 111.0, 112.0, 113.0]),
    (TEN, [v * 0.975 for v in TEN]),
    (TEN[::2], TEN[1::2]),
    # Ties within and between the sides, as one decimal gives them.
    ([50.0] * 6 + [50.1] * 4, [50.1] * 8 + [50.2] * 2),
    ([60.0, 60.1, 60.1, 60.3, 60.3, 60.4], [60.3, 60.4, 60.4, 60.6, 60.7, 60.7]),
]


@pytest.mark.parametrize("alpha", [0.05, 0.1])
@pytest.mark.parametrize("before, after", AGREEMENT_CASES)
def test_the_interval_leaves_out_no_change_exactly_when_the_verdict_counts_it(
        before, after, alpha):
    found = row(compare.compare(results(*runs_of("gather_8mb_mlups", before)),
                                results(*runs_of("gather_8mb_mlups", after)),
                                alpha=alpha).rows, "gather_8mb_mlups")
    low, high = found.interval
    assert low <= high
    assert (low > 0 or high < 0) == (found.p_value < alpha)
    counted = {(True, False): "better", (False, True): "worse"}.get((low > 0, high < 0))
    if found.why is None:
        assert found.verdict == (counted or "within noise")
    else:
        assert (found.verdict, counted is not None) == ("within noise", True)


def test_a_change_the_test_sees_but_the_noise_option_does_not_count_says_why(tmp_path):
    before = write_lines(tmp_path / "before.jsonl", *runs_of("score", TEN))
    after = write_lines(tmp_path / "after.jsonl", *runs_of("score", [v * 0.975 for v in TEN]))
    done = run("compare", "--noise", "5", before, after)
    assert (done.returncode, done.stderr) == (0, "")
    assert "Score: within noise although p < 0.05, as the change is within the --noise band " \
        "of 5%.\n" in done.stdout
    figures = json.loads(run("compare", "--json", "--noise", "5", before, after).stdout)
    score = next(f for f in figures["figures"] if f["member"] == "score")
    assert (score["verdict"], score["why"]) == ("within noise", "within the --noise band of 5%")


@pytest.mark.parametrize("before, after, warning", [
    (1, 1, None),
    (10, 9, None),
    (4, 4, "4 and 4 lines: below 9 runs a side the test misses small changes; run more for "
           "firm verdicts"),
    (3, 3, "3 and 3 lines: too few for the Mann-Whitney test at alpha 0.05, so the noise "
           "bands decide; 9 runs a side are recommended"),
    (1, 20, "1 and 20 lines: too few for the Mann-Whitney test at alpha 0.05, so the noise "
            "bands decide; 9 runs a side are recommended"),
])
def test_a_warning_below_nine_runs(before, after, warning):
    comparison = compare.compare(results(*[line()] * before), results(*[line()] * after))
    assert comparison.warnings == ([warning] if warning else [])


def test_the_noise_option_sets_every_band():
    rows = compare.compare(results(line(score=100.0)), results(line(score=104.0)), 0.05).rows
    assert row(rows, "score").verdict == "within noise"
    rows = compare.compare(results(line(score=100.0)), results(line(score=106.0)), 0.05).rows
    assert row(rows, "score").verdict == "better"
    assert {r.band for r in rows} == {noise.Band(0.05, "option")}


def test_the_report_from_the_noise_bands(tmp_path):
    before = write_lines(tmp_path / "before.jsonl", line(score=100.0), line(score=96.0),
                         line(score=98.0))
    after = write_lines(tmp_path / "after.jsonl",
                        line(score=60.0, stream_score=40.0, stream_mt_gbs=20.0, runs=3,
                             score_min=59.0, score_max=60.0))
    done = run("compare", before, after)
    assert (done.returncode, done.stderr) == (0, (
        "talvorin-report: warning: 3 and 1 lines: too few for the Mann-Whitney test at alpha "
        "0.05, so the noise bands decide; 9 runs a side are recommended\n"))
    assert done.stdout == f"""\
Before {before}: 3 lines, 3 runs; Oxide Virtual Turin-like Processor (2 logical CPUs, 23.5 GB, VM)
After  {after}: 1 line, 3 runs; Oxide Virtual Turin-like Processor (2 logical CPUs, 23.5 GB, VM)
A side with several lines shows their median.

Figure               Before    After   Change  Noise                      Verdict
Score                  98.0     60.0   -38.8%  ±20.0% docs                worse
Simplex score         100.0    100.0    +0.0%  ±25.0% docs                within noise
Gather score          100.0    100.0    +0.0%  ±50.0% docs                within noise
Bandwidth score       100.0     40.0   -60.0%  ±30.0% docs                worse
Simplex k-iter/s      500.0    500.0    +0.0%  ±25.0% docs                within noise
Gather M/s             60.0     60.0    +0.0%  ±50.0% docs                within noise
8 MB latency ns        16.7     16.7    +0.0%  ±50.0% docs                within noise
Bandwidth GB/s         50.0     20.0   -60.0%  ±30.0% docs                worse
Bandwidth 1T GB/s      30.0     30.0    +0.0%  ±30.0% docs                within noise
L2 latency ns           4.4      4.4    +0.0%  ±30.0% docs                within noise
DRAM latency ns       200.0    200.0    +0.0%  ±30.0% docs                within noise

Noise bands:
  docs: the repeatability measured in docs/methodology.md, as the sides have too few runs to measure a wider spread of their own
"""


def ten_against_ten(tmp_path):
    """Ten runs a side, the score 2.5 % lower and the DRAM latency 4.8 %
    lower after."""
    before = write_lines(tmp_path / "before.jsonl",
                         *[line(score=v, dram_ns=round(200 + v / 10, 1)) for v in TEN])
    after = write_lines(tmp_path / "after.jsonl", *[line(score=round(v * 0.975, 1)) for v in TEN])
    return before, after


def test_the_report_from_the_test(tmp_path):
    before, after = ten_against_ten(tmp_path)
    done = run("compare", before, after)
    assert (done.returncode, done.stderr) == (0, "")
    lines = done.stdout.splitlines()
    assert lines[4:6] == [
        "Figure               Before    After   Change  Noise                      Verdict",
        "Score                 101.3     98.8    -2.5%  p<0.001 -3.3..-1.6%        worse"]
    assert lines[6] == ("Simplex score         100.0    100.0    +0.0%  p=1.000 +0.0..+0.0%    "
                        "    within noise")
    assert lines[15] == ("DRAM latency ns       210.1    200.0    -4.8%  p<0.001 -4.9..-4.8%    "
                         "    better")
    assert lines[17:] == [
        "Verdicts: a Mann-Whitney U test over the lines of each side, two-sided; a change counts "
        "when p < 0.05. The range is the change's 95% confidence interval."]


def strict_json(text):
    def refuse(name):
        raise ValueError(f"{name} is not JSON")
    return json.loads(text, parse_constant=refuse)


def test_the_json_comparison(tmp_path):
    before, after = ten_against_ten(tmp_path)
    done = run("compare", "--json", "--fail-if-worse=score:2,dram_ns", before, after)
    assert (done.returncode, done.stderr) == (
        2, "talvorin-report: worse beyond the noise: Score -2.5%\n")
    assert done.stdout.count("\n") == 1
    report = strict_json(done.stdout)
    assert report["before"] == {"file": before, "lines": 10, "runs": 10}
    assert (report["alpha"], report["warnings"], report["failed"]) == (0.05, [], ["score"])
    assert [f["member"] for f in report["figures"]] == [m for m, _, _ in FIGURES]
    score = report["figures"][0]
    assert (score["verdict"], score["decided_by"], score["band"], score["band_source"]) == (
        "worse", "mann-whitney", None, None)
    assert score["p_value"] == pytest.approx(0.00025, abs=0.00001)
    assert score["interval"][0] < -0.025 < score["interval"][1] < 0
    # With one run a side, the band decides; a change from 0 has no fraction.
    one = write_lines(tmp_path / "one.jsonl", line(gather_score=0.0))
    done = run("compare", "--json", one, one)
    gather = strict_json(done.stdout)["figures"][2]
    assert gather == {"member": "gather_score", "before": 0.0, "after": 0.0, "change": None,
                      "verdict": "within noise", "decided_by": "band", "p_value": None,
                      "interval": None, "band": 0.5, "band_source": "docs", "why": None}


def test_different_machines_are_refused_unless_asked_for(tmp_path):
    a = write_lines(tmp_path / "a.jsonl", line())
    changes: list[dict[str, Any]] = [{"cpu": "AMD EPYC 9334 32-Core Processor"},
                                     {"logical_cpus": 4}]
    for changed in changes:
        b = write_lines(tmp_path / "b.jsonl", line(), line(**changed))
        done = run("compare", a, b)
        assert (done.returncode, done.stdout) == (1, "")
        cpu = changed.get("cpu", "Oxide Virtual Turin-like Processor")
        assert done.stderr == (
            f"talvorin-report: different machines: {a}:1 is from \"Oxide Virtual Turin-like "
            f"Processor\" with 2 logical CPUs, {b}:2 from \"{cpu}\" with "
            f"{changed.get('logical_cpus', 2)}; --different-machines compares them anyway\n")
        done = run("compare", "--different-machines", a, b)
        assert done.returncode == 0 and "different machines" not in done.stderr
    # Memory alone does not make another machine.
    b = write_lines(tmp_path / "b.jsonl", line(mem_gb=31.2))
    assert run("compare", a, b).returncode == 0


@pytest.mark.parametrize("after, flag, status", [
    (line(score=50.0), [], 0),
    (line(score=50.0), ["--fail-if-worse"], 2),
    (line(score=99.0), ["--fail-if-worse"], 0),
    (line(score=150.0), ["--fail-if-worse"], 0),
    # Every figure counts, not only the score.
    (line(dram_ns=400.0), ["--fail-if-worse"], 2),
    (line(dram_ns=400.0), ["--fail-if-worse=score,simplex_score"], 0),
    (line(dram_ns=400.0), ["--fail-if-worse=score,dram_ns"], 2),
    # Worse beyond the noise, and by more than the figure's threshold.
    (line(simplex_score=50.0), ["--fail-if-worse=simplex_score:60"], 0),
    (line(simplex_score=50.0), ["--fail-if-worse=simplex_score:40"], 2),
])
def test_exit_status(tmp_path, after, flag, status):
    a = write_lines(tmp_path / "a.jsonl", line())
    b = write_lines(tmp_path / "b.jsonl", after)
    assert run("compare", *flag, a, b).returncode == status


def test_errors_exit_1_with_one_message(tmp_path):
    good = write_lines(tmp_path / "good.jsonl", line())
    bad = write_lines(tmp_path / "bad.jsonl", "", "{}")
    done = run("compare", good, bad)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == (f"talvorin-report: warning: {bad}:1: blank line; skipped\n"
                           f"talvorin-report: warning: {bad}:2: not a talvorin result (no member "
                           f"'cpu'); skipped\n"
                           f"talvorin-report: {bad} holds no talvorin result line\n")
    for usage in (["compare", good], ["compare", "--noise", "x", good, good], ["frobnicate"], [],
                  ["compare", "--fail-if-worse=speed", good, good],
                  ["compare", "--fail-if-worse=score:x", good, good],
                  ["compare", "--alpha", "1", good, good]):
        done = run(*usage)
        assert (done.returncode, done.stdout) == (1, "")
        assert done.stderr.startswith("usage: talvorin-report")


def test_names_reach_the_terminal_without_control_characters(tmp_path):
    a = write_lines(tmp_path / "a.jsonl", line(cpu="Proc\u001b[31m 平衡"))
    b = write_lines(tmp_path / "b.jsonl", line(cpu="Proc\u001b[31m 平衡"))
    done = run("compare", a, b)
    assert "\x1b" not in done.stdout
    assert "Proc[31m 平衡 (2 logical CPUs, 23.5 GB, VM)" in done.stdout


def test_without_scipy_the_bands_decide(tmp_path):
    hide = tmp_path / "hide" / "scipy"
    hide.mkdir(parents=True)
    (hide / "__init__.py").write_text("raise ImportError('no scipy here')\n")
    before, after = ten_against_ten(tmp_path)
    done = run("compare", before, after, env={"PYTHONPATH": str(hide.parent)})
    assert (done.returncode, done.stderr) == (0, (
        "talvorin-report: warning: the Mann-Whitney test needs SciPy (Debian: python3-scipy); "
        "the noise bands decide instead\n"))
    assert "Score                 101.3     98.8    -2.5%  ±20.0% docs" in done.stdout


def test_standard_input_as_a_file(tmp_path):
    a = write_lines(tmp_path / "a.jsonl", line(score=100.0))
    done = subprocess.run([str(PROGRAM), "compare", "-", a], input=line(score=50.0) + "\n",
                          capture_output=True, text=True, check=False)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.startswith("Before standard input: 1 line")
    done = subprocess.run([str(PROGRAM), "compare", "-", "-"], input="", capture_output=True,
                          text=True, check=False)
    assert (done.returncode, done.stderr) == (
        1, "talvorin-report: BEFORE and AFTER cannot both be standard input\n")


def test_notes_that_a_side_was_disturbed_are_warned_about(tmp_path):
    busy = ("talvorin: note: the machine was busy: the L2 walk had a processor for 62 % of its "
            "wall time")
    affinity = ("talvorin: note: this process may use 1 of 2 logical processors (affinity); the "
                "bandwidth figure is theirs, not the machine's")
    # A warning is not a note, and a note about the command line disturbs nothing.
    before = write_lines(tmp_path / "a.jsonl", line(notes=busy),
                         line(notes=busy + " | " + affinity),
                         line(notes="talvorin: warning: Balanced power plan"))
    after = write_lines(tmp_path / "b.jsonl", line(notes="talvorin: note: ignored \"--jsno\""))
    done = run("compare", before, after)
    assert (done.returncode, done.stderr) == (0, (
        "talvorin-report: warning: 3 and 1 lines: too few for the Mann-Whitney test at alpha "
        "0.05, so the noise bands decide; 9 runs a side are recommended\n"
        "talvorin-report: warning: BEFORE: lines with a note that their figures are not the "
        "machine's: 2 of 3 (busy 2, affinity 1); a change may be that disturbance\n"))
    done = run("compare", after, after)
    assert (done.returncode, done.stderr) == (0, "")
