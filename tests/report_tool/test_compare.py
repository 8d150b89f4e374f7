"""Before and after: noise bands, verdicts, machines that differ, exit status."""

import pytest
from support import line, results, run, write_lines

from talvorin_report import compare, noise

def row(rows, member):
    return next(r for r in rows if r.member == member)


# (before, after, member, verdict, where the band came from), each verdict
# worked out by hand from the figures.
VERDICTS = [
    # Spread before 4 % (98..102 around 100), after 2.2 %; medians 100 -> 90.
    ([line(score=100.0), line(score=98.0), line(score=102.0)],
     [line(score=90.0), line(score=91.0), line(score=89.0)], "score", "worse", "runs"),
    # Medians 100 -> 103, inside the 4 % band.
    ([line(score=100.0), line(score=98.0), line(score=102.0)],
     [line(score=103.0), line(score=104.0), line(score=102.0)], "score", "within noise", "runs"),
    # Medians 100 -> 105, beyond it.
    ([line(score=100.0), line(score=98.0), line(score=102.0)],
     [line(score=105.0), line(score=104.0), line(score=106.0)], "score", "better", "runs"),
    # A latency that falls is better; spread 1/20 = 5 %, 20 -> 15.
    ([line(gather_8mb_ns=20.0), line(gather_8mb_ns=21.0)],
     [line(gather_8mb_ns=15.0), line(gather_8mb_ns=15.0)], "gather_8mb_ns", "better", "runs"),
    ([line(dram_ns=100.0), line(dram_ns=100.0)],
     [line(dram_ns=120.0), line(dram_ns=121.0)], "dram_ns", "worse", "runs"),
    # One side with several lines gives the band to both: 10 % from after.
    ([line(stream_score=100.0)],
     [line(stream_score=95.0), line(stream_score=105.0), line(stream_score=100.0)],
     "stream_score", "within noise", "runs"),
    # --runs 3 ranged 80..100 before: a 20 % band for the score; 100 -> 115.
    ([line(runs=3, score=100.0, score_min=80.0, score_max=100.0)], [line(score=115.0)],
     "score", "within noise", "range"),
    ([line(runs=3, score=100.0, score_min=95.0, score_max=100.0)], [line(score=115.0)],
     "score", "better", "range"),
    # No spread measured at all (every run 4.4 ns): the last decimal still
    # moves by 0.1 through rounding.
    ([line(l2_ns=4.4), line(l2_ns=4.4)], [line(l2_ns=4.5), line(l2_ns=4.5)],
     "l2_ns", "within noise", "runs"),
    ([line(l2_ns=4.4), line(l2_ns=4.4)], [line(l2_ns=4.6), line(l2_ns=4.6)],
     "l2_ns", "worse", "runs"),
    # One run each: the repeatability figures decide; halving is beyond
    # them, one percent is not.
    ([line(simplex_score=100.0)], [line(simplex_score=50.0)], "simplex_score", "worse", "docs"),
    ([line(simplex_score=100.0)], [line(simplex_score=101.0)], "simplex_score", "within noise",
     "docs"),
    ([line(gather_score=0.0)], [line(gather_score=0.0)], "gather_score", "within noise", "docs"),
]


@pytest.mark.parametrize("before, after, member, verdict, source", VERDICTS)
def test_verdicts(before, after, member, verdict, source):
    rows = compare.compare(results(*before), results(*after))
    assert (row(rows, member).verdict, row(rows, member).band.source) == (verdict, source)


def test_the_noise_option_sets_every_band():
    rows = compare.compare(results(line(score=100.0)), results(line(score=104.0)), 0.05)
    assert row(rows, "score").verdict == "within noise"
    rows = compare.compare(results(line(score=100.0)), results(line(score=106.0)), 0.05)
    assert row(rows, "score").verdict == "better"
    assert {r.band for r in rows} == {noise.Band(0.05, "option")}


def test_the_report(tmp_path):
    before = write_lines(tmp_path / "before.jsonl", line(score=100.0), line(score=96.0),
                         line(score=98.0))
    after = write_lines(tmp_path / "after.jsonl",
                        line(score=60.0, stream_score=40.0, stream_mt_gbs=20.0, runs=3,
                             score_min=59.0, score_max=60.0))
    done = run("compare", before, after)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == f"""\
Before {before}: 3 lines, 3 runs; Oxide Virtual Turin-like Processor (2 logical CPUs, 23.5 GB, VM)
After  {after}: 1 line, 3 runs; Oxide Virtual Turin-like Processor (2 logical CPUs, 23.5 GB, VM)
A side with several lines shows their median.

Figure               Before    After   Change  Noise          Verdict
Score                  98.0     60.0   -38.8%  ±4.1% runs     worse
Simplex score         100.0    100.0    +0.0%  ±0.0% runs     within noise
Gather score          100.0    100.0    +0.0%  ±0.0% runs     within noise
Bandwidth score       100.0     40.0   -60.0%  ±0.0% runs     worse
Simplex k-iter/s      500.0    500.0    +0.0%  ±0.0% runs     within noise
Gather M/s             60.0     60.0    +0.0%  ±0.0% runs     within noise
8 MB latency ns        16.7     16.7    +0.0%  ±0.0% runs     within noise
Bandwidth GB/s         50.0     20.0   -60.0%  ±0.0% runs     worse
Bandwidth 1T GB/s      30.0     30.0    +0.0%  ±0.0% runs     within noise
L2 latency ns           4.4      4.4    +0.0%  ±0.0% runs     within noise
DRAM latency ns       200.0    200.0    +0.0%  ±0.0% runs     within noise

Noise bands:
  runs: the figure's spread over the lines of a file, the wider of the two files
"""


def test_one_run_each_says_the_band_is_the_documented_one(tmp_path):
    a = write_lines(tmp_path / "a.jsonl", line())
    b = write_lines(tmp_path / "b.jsonl", line())
    done = run("compare", a, b)
    assert done.returncode == 0
    assert done.stdout.endswith("""
Noise bands:
  docs: the repeatability measured in docs/methodology.md, as each side has only one run and so no spread of its own
""")


def test_different_machines_are_refused_unless_asked_for(tmp_path):
    a = write_lines(tmp_path / "a.jsonl", line())
    for changed in ({"cpu": "AMD EPYC 9334 32-Core Processor"}, {"logical_cpus": 4}):
        b = write_lines(tmp_path / "b.jsonl", line(), line(**changed))
        done = run("compare", a, b)
        assert (done.returncode, done.stdout) == (1, "")
        cpu = changed.get("cpu", "Oxide Virtual Turin-like Processor")
        assert done.stderr == (
            f"talvorin-report: different machines: {a}:1 is from \"Oxide Virtual Turin-like "
            f"Processor\" with 2 logical CPUs, {b}:2 from \"{cpu}\" with "
            f"{changed.get('logical_cpus', 2)}; --different-machines compares them anyway\n")
        done = run("compare", "--different-machines", a, b)
        assert (done.returncode, done.stderr) == (0, "")
    # Memory alone does not make another machine.
    b = write_lines(tmp_path / "b.jsonl", line(mem_gb=31.2))
    assert run("compare", a, b).returncode == 0


@pytest.mark.parametrize("after_score, flag, status", [
    (50.0, [], 0),
    (50.0, ["--fail-if-worse"], 2),
    (99.0, ["--fail-if-worse"], 0),
    (150.0, ["--fail-if-worse"], 0),
])
def test_exit_status(tmp_path, after_score, flag, status):
    a = write_lines(tmp_path / "a.jsonl", line(score=100.0))
    b = write_lines(tmp_path / "b.jsonl", line(score=after_score))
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
    for usage in (["compare", good], ["compare", "--noise", "x", good, good], ["frobnicate"], []):
        done = run(*usage)
        assert (done.returncode, done.stdout) == (1, "")
        assert done.stderr.startswith("usage: talvorin-report")


def test_names_reach_the_terminal_without_control_characters(tmp_path):
    a = write_lines(tmp_path / "a.jsonl", line(cpu="Proc\u001b[31m 平衡"))
    b = write_lines(tmp_path / "b.jsonl", line(cpu="Proc\u001b[31m 平衡"))
    done = run("compare", a, b)
    assert "\x1b" not in done.stdout
    assert "Proc\ufffd[31m 平衡 (2 logical CPUs, 23.5 GB, VM)" in done.stdout
