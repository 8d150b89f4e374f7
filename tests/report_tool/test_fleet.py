"""A fleet: grouping, the outlier rule, the table, CSV, and the fixture fleet
end to end."""

import csv
import io
from typing import Any

import pytest
from support import FLEET, line, results, run, write_lines

from talvorin_report import fleet
from talvorin_report.results import parse_results

EPYC: dict[str, Any] = {"cpu": "AMD EPYC 9334 32-Core Processor", "logical_cpus": 64, "mem_gb": 377.6}


def flagged(lines, noise_option=None):
    analysed, _ = fleet.analyse(results(*lines, need_host=True), noise_option)
    return {h.result.host: [o.name for o in h.outliers] for h in analysed if h.outliers}


def test_groups_are_the_same_cpu_logical_cpus_and_memory_within_2_percent():
    # 23.5 to 23.9 GB is within 2 %, 24.0 is not; MemTotal moves that little
    # with the kernel and the firmware.
    _, groups = fleet.analyse(results(
        line(host="a"), line(host="b", **EPYC), line(host="c", mem_gb=23.9),
        line(host="d", mem_gb=31.2), line(host="e", logical_cpus=4), line(host="f"),
        line(host="g", mem_gb=24.0), line(host="h", **{**EPYC, "mem_gb": 377.5}),
        need_host=True))
    assert [(g.number, [h.result.host for h in g.hosts]) for g in groups] == [
        (1, ["a", "c", "f"]), (2, ["b", "h"]), (3, ["d"]), (4, ["e"]), (5, ["g"])]
    assert [(g.mem_low, g.mem_high) for g in groups[:2]] == [(23.5, 23.9), (377.5, 377.6)]
    assert groups[0].medians == {"score": 100.0, "simplex_score": 100.0, "gather_score": 100.0,
                                 "stream_score": 100.0}
    assert [g.medians for g in groups[1:]] == [{}, {}, {}, {}]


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
    # A host that ran --runs 3 with a range of 2 % is no steadier than its
    # group: 5 % below is inside the score's 20 %.
    ([line(host="a"), line(host="b"),
      line(host="c", runs=3, score=95.0, score_min=93.1, score_max=95.0)], None, {}),
    # Sixteen healthy identical hosts within 1.2 % of each other: the
    # group's own spread, at least 5 %, flags none of them.
    ([line(host=f"n{i}", score=100.0 + (i % 5 - 2) * 0.6, runs=3, score_min=97.0,
           score_max=101.0) for i in range(16)], None, {}),
    # A group of twelve: the gather score 39 % down is far beyond the
    # group's spread, though inside the 50 % of one run.
    ([line(host=f"n{i}", gather_score=100.0 + i % 3) for i in range(11)]
     + [line(host="slow", gather_score=61.0)], None, {"slow": ["gather"]}),
    ([line(host=f"n{i}", gather_score=100.0 + i % 3) for i in range(2)]
     + [line(host="slow", gather_score=61.0)], None, {}),
]


@pytest.mark.parametrize("lines, noise_option, expected", OUTLIERS)
def test_outliers(lines, noise_option, expected):
    assert flagged(lines, noise_option) == expected


def test_the_last_line_of_a_host_counts():
    said: list[str] = []
    data = (line(host="a", score=1.0) + "\n" + line(host="b") + "\n" + line(host="a") + "\n")
    results = fleet.latest_per_host(parse_results("f", data.encode(), said.append, True),
                                    said.append)
    assert [(r.host, r["score"]) for r in results] == [("a", 100.0), ("b", 100.0)]
    assert said == ["1 host on more than one line (1 line left out): each host's newest quiet "
                    "line is used (by its time member, else the later line), or its newest "
                    "line where none is quiet"]


BUSY_NOTE = "talvorin: note: the machine was busy: the DRAM walk ran 40 % of its time"


@pytest.mark.parametrize("times, notes, kept", [
    # The recipes' times decide, whatever the order of the lines.
    (("2026-12-14T06:00:00Z", "2026-12-13T06:00:00Z"), (None, None), 1.0),
    (("2026-12-13T06:00:00Z", "2026-12-14T06:00:00Z"), (None, None), 2.0),
    (("2026-12-14T06:00:00Z", "2026-12-14T06:00:00Z"), (None, None), 2.0),
    # Without a usable time on both, the later line wins.
    (("2026-12-14T06:00:00Z", None), (None, None), 2.0),
    (("yesterday", "2026-12-13T06:00:00Z"), (None, None), 2.0),
    # A quiet line wins over a newer disturbed one, and any line over none.
    (("2026-12-13T06:00:00Z", "2026-12-14T06:00:00Z"), (None, BUSY_NOTE), 1.0),
    (("2026-12-13T06:00:00Z", "2026-12-14T06:00:00Z"), (BUSY_NOTE, None), 2.0),
    (("2026-12-13T06:00:00Z", "2026-12-14T06:00:00Z"), (BUSY_NOTE, BUSY_NOTE), 2.0),
])
def test_the_newest_quiet_line_of_a_host_counts(times, notes, kept):
    said: list[str] = []
    lines = []
    for score, time, note in zip((1.0, 2.0), times, notes):
        extra = {} if time is None else {"time": time, "version": "0.1.0"}
        lines.append(line(host="a", score=score, notes=note, **extra))
    results = fleet.latest_per_host(
        parse_results("f", ("\n".join(lines) + "\n").encode(), said.append, True), said.append)
    assert [r["score"] for r in results] == [kept]
    assert len(said) == 1 and said[0].startswith("1 host on more than one line")


def test_the_recipes_version_and_time_are_read():
    said: list[str] = []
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
        line(host="node-2", score=99.0, cpu="Zeta"),
        line(host="x" * 1000, score=1.0, cpu="Zeta"))
    done = run("fleet", "--noise", "10", path)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == f"""\
5 hosts from {path}, 2 groups

Host                                      Group  Tier  Score  Simplex  Gather  Bandwidth  Below median    Warnings and notes
計算機                                        1  A     140.0    100.0   100.0      100.0                  note: ran twice
node-1                                        1  B     100.0    100.0   100.0      100.0                  Balanced power plan
büro[2J                                       1  B      99.0    100.0   100.0       50.0  bandwidth -50%  Low RAM clock (2133 MHz)
node-2                                        2  B      99.0    100.0   100.0      100.0
{"x" * 39}…      2  D       1.0    100.0   100.0      100.0

Groups: hosts with the same cpu and logical_cpus, and mem_gb within 2%
  1  3 hosts  Oxide Virtual Turin-like Processor, 2 logical CPUs, 23.5 GB
       medians: score 100.0, simplex 100.0, gather 100.0, bandwidth 100.0
  2  2 hosts  Zeta, 2 logical CPUs, 23.5 GB
       too few hosts to pick out outliers (3 needed)

Outliers: more than the noise band below the group's median
  büro[2J  group 1  bandwidth 50.0, 50.0% below the median 100.0 (noise band ±10.0%, option)
Noise bands: option: --noise

Disturbed lines: 1 of 5 (note 1); a host among them below its group's median is not named slow

Tiers: S 0, A 1, B 3, C 0, D 1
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
        ["b,\"1\"", "1", "C", "90.0", "100.0", "100.0", "100.0", "", ""],
    ]


@pytest.mark.parametrize("host, cell", [
    # What a spreadsheet would run as a formula gets a quote in front, as
    # OWASP advises for CSV injection.
    ("=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"),
    ("+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"),
    ("-2+3", "'-2+3"),
    ("@SUM(1)", "'@SUM(1)"),
    # OWASP names tab and CR too: they are dropped, and what follows them is
    # checked as the start.
    ("\tx", "x"),
    ("\t=1+1", "'=1+1"),
    # Escape sequences and bidi overrides are dropped, not obeyed.
    ("node\x1b[2J", "node[2J"),
    ("abc\u202edef", "abcdef"),
    ("a-1", "a-1"),
])
def test_csv_cells_are_safe_in_spreadsheets_and_terminals(tmp_path, host, cell):
    path = write_lines(tmp_path / "f.jsonl", line(host=host))
    done = run("fleet", "--csv", path)
    assert list(csv.reader(io.StringIO(done.stdout)))[1][0] == cell
    assert "\x1b" not in done.stdout and "\u202e" not in done.stdout


def test_host_names_that_differ_only_in_case_or_blanks_are_named():
    said: list[str] = []
    data = "".join(line(host=name) + "\n" for name in ("node1", "Node1", "node1 ", "node2"))
    fleet.latest_per_host(parse_results("f", data.encode(), said.append, True), said.append)
    assert said == ["f:2: host Node1 differs from node1 (f:1) only in case or blanks; both are "
                    "used",
                    "f:3: host node1  differs from node1 (f:1) only in case or blanks; both are "
                    "used"]


def test_the_fixture_fleet_end_to_end():
    """30 hosts of 3 models; node07 has half its bandwidth, gpu-a04 runs its
    simplex at 55 % (a power-saving profile); both pull the score down. The
    groups of 12 and 10 are measured against their own spread. Nothing else
    may be flagged."""
    done = run("fleet", FLEET)
    assert (done.returncode, done.stderr) == (0, "")
    outliers = done.stdout.split("Outliers: more than the noise band below the group's "
                                 "median\n")[1].split("Noise bands:")[0]
    assert outliers == (
        "  node07   group 1  score 145.4, 12.7% below the median 166.6 (noise band ±6.3%, group)\n"
        "  node07   group 1  bandwidth 200.6, 51.1% below the median 410.0 (noise band ±10.7%, group)\n"
        "  gpu-a04  group 2  score 86.7, 25.3% below the median 116.1 (noise band ±7.1%, group)\n"
        "  gpu-a04  group 2  simplex 84.7, 43.8% below the median 150.8 (noise band ±12.4%, group)\n")
    table = done.stdout.split("\n\n")[1].splitlines()
    assert len(table) == 31
    assert [row.split()[0] for row in table[1:] if "%" in row] == ["node07", "gpu-a04"]
    assert "Tiers: S 0, A 20, B 9, C 1, D 0" in done.stdout


BUSY = ("talvorin: note: the machine was busy: the simplex run had a processor for 62 % of its "
        "wall time; the figures are low")
QUOTA = ("talvorin: note: a CPU quota of 1.5 processors (cgroup v2) applies; the bandwidth "
         "figure is throttled, not the machine's")


def test_a_host_whose_line_says_it_was_disturbed_is_not_named_slow(tmp_path):
    # A note about the command line disturbs no figure.
    path = write_lines(tmp_path / "f.jsonl", line(host="a"), line(host="b", notes=QUOTA),
                       line(host="c"), line(host="slow", score=70.0, notes="talvorin: note: "
                                            "ignored \"--jsno\""),
                       line(host="busy", score=60.0, notes=BUSY))
    done = run("fleet", "--noise", "10", path)
    assert (done.returncode, done.stderr) == (0, "")
    report = done.stdout.splitlines()
    assert report[7] == ("busy      1  D      60.0    100.0   100.0      100.0  disturbed: "
                         "score -40%  note: " + BUSY[len("talvorin: note: "):])
    assert report[13:] == [
        "Outliers: more than the noise band below the group's median",
        "  slow  group 1  score 70.0, 30.0% below the median 100.0 (noise band ±10.0%, option)",
        "Disturbed: below the median too, but their lines carry a note that the figures are not "
        "the machine's; rate them again when they are quiet",
        "  busy  group 1  score 60.0, 40.0% below the median 100.0 (noise band ±10.0%, option)",
        "Noise bands: option: --noise",
        "",
        "Disturbed lines: 2 of 5 (busy 1, quota 1); a host among them below its group's median "
        "is not named slow",
        "",
        "Tiers: S 0, A 0, B 3, C 1, D 1",
    ]
    rows = list(csv.reader(io.StringIO(run("fleet", "--csv", "--noise", "10", path).stdout)))
    assert [row[7] for row in rows[4:]] == ["score -30%", "disturbed: score -40%"]
