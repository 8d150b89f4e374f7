"""A fleet: grouping, the outlier rule, the table, CSV, and the fixture fleet
end to end."""

import csv
import io

import pytest
from conftest import FLEET, line, run, write_lines

from talvorin_report import fleet
from talvorin_report.results import parse_results

EPYC = {"cpu": "AMD EPYC 9334 32-Core Processor", "logical_cpus": 64, "mem_gb": 377.6}


def hosts(*lines):
    data = "".join(text + "\n" for text in lines).encode()
    return parse_results("fleet", data, lambda message: pytest.fail(message), need_host=True)


def flagged(lines, noise_option=None):
    analysed, _ = fleet.analyse(hosts(*lines), noise_option)
    return {h.result.host: [o.name for o in h.outliers] for h in analysed if h.outliers}


def test_groups_are_the_same_cpu_logical_cpus_and_memory():
    _, groups = fleet.analyse(hosts(
        line(host="a"), line(host="b", **EPYC), line(host="c"), line(host="d", mem_gb=31.2),
        line(host="e", logical_cpus=4), line(host="f")))
    assert [(g.number, [h.result.host for h in g.hosts]) for g in groups] == [
        (1, ["a", "c", "f"]), (2, ["b"]), (3, ["d"]), (4, ["e"])]
    assert groups[0].medians == {"score": 100.0, "simplex_score": 100.0, "gather_score": 100.0,
                                 "stream_score": 100.0}
    assert [g.medians for g in groups[1:]] == [{}, {}, {}]


# (lines, --noise, the hosts flagged and with which figures), by hand.
OUTLIERS = [
    # Median 100, band 10 %: 89.9 is beyond it, 90.0 is not.
    ([line(host="a"), line(host="b"), line(host="c", stream_score=89.9)], 0.10,
     {"c": ["bandwidth"]}),
    ([line(host="a"), line(host="b"), line(host="c", stream_score=90.0)], 0.10, {}),
    # Far above the median is not slow.
    ([line(host="a"), line(host="b"), line(host="c", simplex_score=200.0)], 0.10, {}),
    # Two identical hosts are no group to measure against.
    ([line(host="a"), line(host="c", stream_score=10.0)], 0.10, {}),
    # Every figure is named, and each group has its own median.
    ([line(host="a"), line(host="b"), line(host="c", score=50.0, gather_score=50.0),
      line(host="d", **EPYC), line(host="e", **EPYC), line(host="f", **EPYC, simplex_score=80.0)],
     0.10, {"c": ["score", "gather"], "f": ["simplex"]}),
    # With one run each, the repeatability figures: half the bandwidth is
    # beyond them, a gather 30 % low is not (the 8 MB figure is the noisiest).
    ([line(host="a"), line(host="b"), line(host="c", stream_score=50.0),
      line(host="d", gather_score=70.0)], None, {"c": ["bandwidth"]}),
    # A host that ran --runs 3 with a range of 2 %: its own band for the score.
    ([line(host="a"), line(host="b"),
      line(host="c", runs=3, score=95.0, score_min=93.1, score_max=95.0)], None, {"c": ["score"]}),
]


@pytest.mark.parametrize("lines, noise_option, expected", OUTLIERS)
def test_outliers(lines, noise_option, expected):
    assert flagged(lines, noise_option) == expected


def test_the_last_line_of_a_host_counts():
    said = []
    data = (line(host="a", score=1.0) + "\n" + line(host="b") + "\n" + line(host="a") + "\n")
    results = fleet.latest_per_host(parse_results("f", data.encode(), said.append, True),
                                    said.append)
    assert [(r.host, r["score"]) for r in results] == [("a", 100.0), ("b", 100.0)]
    assert said == ["f:3: host a again (also f:1); the later line is used"]


@pytest.mark.parametrize("times, kept, message", [
    # The recipes' times decide, whatever the order of the lines.
    (("2026-12-14T06:00:00Z", "2026-12-13T06:00:00Z"), 1.0, "the newer line is used"),
    (("2026-12-13T06:00:00Z", "2026-12-14T06:00:00Z"), 2.0, "the newer line is used"),
    (("2026-12-14T06:00:00Z", "2026-12-14T06:00:00Z"), 2.0, "the newer line is used"),
    # Without a usable time on both, the later line wins.
    (("2026-12-14T06:00:00Z", None), 2.0, "the later line is used"),
    (("yesterday", "2026-12-13T06:00:00Z"), 2.0, "the later line is used"),
])
def test_the_newest_line_of_a_host_counts(times, kept, message):
    said = []
    lines = []
    for score, time in zip((1.0, 2.0), times):
        extra = {} if time is None else {"time": time, "version": "0.1.0"}
        lines.append(line(host="a", score=score, **extra))
    results = fleet.latest_per_host(
        parse_results("f", ("\n".join(lines) + "\n").encode(), said.append, True), said.append)
    assert [r["score"] for r in results] == [kept]
    assert said == [f"f:2: host a again (also f:1); {message}"]


def test_the_recipes_version_and_time_are_read():
    said = []
    [result] = parse_results("f", (line(host="a", version="0.1.0", time="2026-12-14T05:41:14Z")
                                   + "\n").encode(), said.append, True)
    assert result.version == "0.1.0"
    assert result.time.isoformat() == "2026-12-14T05:41:14+00:00"
    assert said == []


def test_the_table_with_names_in_any_script(tmp_path):
    path = write_lines(
        tmp_path / "f.jsonl",
        line(host="node-1", score=100.0, tier="B", notes="talvorin: warning: Balanced power plan"),
        line(host="計算機", score=140.0, tier="A", notes=["talvorin: note: ran twice"]),
        line(host="büro\x1b[2J", score=99.0, stream_score=50.0, notes="talvorin: warning: Low "
                                                                      "RAM clock (2133 MHz)"),
        line(host="node-2", score=99.0, cpu="Zeta"))
    done = run("fleet", "--noise", "10", path)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == f"""\
4 hosts from {path}, 2 groups

Host      Group  Tier  Score  Simplex  Gather  Bandwidth  Below median    Warnings and notes
計算機        1  A     140.0    100.0   100.0      100.0                  note: ran twice
node-1        1  B     100.0    100.0   100.0      100.0                  Balanced power plan
büro\ufffd[2J      1  B      99.0    100.0   100.0       50.0  bandwidth -50%  Low RAM clock (2133 MHz)
node-2        2  B      99.0    100.0   100.0      100.0

Groups: hosts with the same cpu, logical_cpus and mem_gb
  1  3 hosts  Oxide Virtual Turin-like Processor, 2 logical CPUs, 23.5 GB
       medians: score 100.0, simplex 100.0, gather 100.0, bandwidth 100.0
  2  1 host  Zeta, 2 logical CPUs, 23.5 GB
       too few hosts to pick out outliers (3 needed)

Outliers: more than the noise band below the group's median
  büro\ufffd[2J  group 1  bandwidth 50.0, 50.0% below the median 100.0 (noise band ±10.0%, option)
Noise bands: option: --noise

Tiers: S 0, A 1, B 3, C 0, D 0
"""


def test_csv(tmp_path):
    path = write_lines(tmp_path / "f.jsonl", line(host="b,\"1\"", score=90.0),
                       line(host="a", notes="talvorin: note: x | talvorin: warning: y"))
    done = run("fleet", "--csv", path)
    assert (done.returncode, done.stderr) == (0, "")
    assert list(csv.reader(io.StringIO(done.stdout))) == [
        ["host", "group", "tier", "score", "simplex_score", "gather_score", "stream_score",
         "below_median", "warnings_and_notes"],
        ["a", "1", "B", "100.0", "100.0", "100.0", "100.0", "", "y; note: x"],
        ["b,\"1\"", "1", "B", "90.0", "100.0", "100.0", "100.0", "", ""],
    ]


def test_the_fixture_fleet_end_to_end():
    """30 hosts of 3 models; node07 has half its bandwidth, gpu-a04 runs its
    simplex at 55 % (a power-saving profile), which also pulls its score
    down. Nothing else may be flagged."""
    done = run("fleet", FLEET)
    assert (done.returncode, done.stderr) == (0, "")
    outliers = done.stdout.split("Outliers: more than the noise band below the group's "
                                 "median\n")[1].split("Noise bands:")[0]
    assert outliers == (
        "  node07   group 1  bandwidth 200.6, 51.1% below the median 410.0 (noise band ±30.0%, docs)\n"
        "  gpu-a04  group 2  score 86.7, 25.3% below the median 116.1 (noise band ±20.0%, docs)\n"
        "  gpu-a04  group 2  simplex 84.7, 43.8% below the median 150.8 (noise band ±25.0%, docs)\n")
    table = done.stdout.split("\n\n")[1].splitlines()
    assert len(table) == 31
    assert [row.split()[0] for row in table[1:] if "%" in row] == ["node07", "gpu-a04"]
    assert "Tiers: S 0, A 20, B 9, C 1, D 0" in done.stdout
