"""The health verdict on histories worked out by hand, its exit status and
reason line, references for new hosts, and the history report."""

import json
import os
import subprocess

import pytest
from support import line, run, write_lines
from test_html import CHROMIUM, PROBE, Page

from talvorin_report.results import read_results, stream_results

BUSY = ("talvorin: note: the machine was busy: the DRAM walk ran 40 % of its time; the "
        "figures are low")


def history(scores, host="a", peers=3, notes=None):
    """Lines of host's runs, one a day, each a bandwidth sub-score of scores
    (the other figures 100), beside `peers` steady hosts of the same model.
    notes gives the runs, by index, that carry a busy note."""
    lines = []
    for day, score in enumerate(scores, start=1):
        time = f"2026-11-{day:02d}T02:00:00Z"
        lines.append(line(host=host, time=time, version="0.1.0", stream_score=score,
                          notes=BUSY if notes and day - 1 in notes else None))
        lines += [line(host=f"peer{p}", time=time, version="0.1.0") for p in range(peers)]
    return lines


def health(tmp_path, lines, *options):
    process = run("health", write_lines(tmp_path / "history.jsonl", *lines), "--host", "a",
                  *options)
    assert process.stderr == ""
    return process


# (scores of host a's runs, busy runs by index, options, verdict): the band of
# the bandwidth sub-score is the documented 30 % in a group of four.
VERDICTS = [
    # A planted decline: two of the last three runs at half the baseline.
    ([100.0] * 6 + [50.0, 50.0], None, (), "degraded"),
    # One low run never fires, last or among the last three.
    ([100.0] * 7 + [50.0], None, (), "healthy"),
    ([100.0] * 6 + [50.0, 100.0, 100.0], None, (), "healthy"),
    # 71 is 29 % below: within the band.
    ([100.0] * 6 + [71.0, 71.0, 71.0], None, (), "healthy"),
    # Busy runs are no evidence: low ones do not fire, and leave too few quiet runs.
    ([100.0] * 9 + [50.0, 50.0, 50.0], {9, 10, 11}, (), "healthy"),
    ([50.0] * 8, set(range(8)), (), "inconclusive"),
    ([100.0, 100.0], None, (), "inconclusive"),
    # Recovery: one good run after the decline is not enough, two are.
    ([100.0] * 6 + [50.0, 50.0, 100.0], None, (), "degraded"),
    ([100.0] * 6 + [50.0, 50.0, 100.0, 100.0], None, (), "healthy"),
    # Hysteresis (2 of 4): the same last four runs, two low and two not, keep
    # a healthy host healthy and a degraded one degraded.
    ([100.0] * 12 + [50.0, 50.0], None, ("--runs", "4"), "healthy"),
    ([100.0] * 10 + [50.0] * 5 + [100.0, 100.0], None, ("--runs", "4"), "degraded"),
    # A host lower than its peers from its first run has not declined.
    ([50.0] * 9, None, (), "healthy"),
]


@pytest.mark.parametrize("scores, busy, options, verdict", VERDICTS)
def test_verdict(tmp_path, scores, busy, options, verdict):
    process = health(tmp_path, history(scores, notes=busy), *options)
    assert process.stdout.split("\t")[:2] == ["a", verdict]
    assert process.returncode == {"healthy": 0, "degraded": 2, "inconclusive": 3}[verdict]


def test_the_reason_line_carries_the_fact_in_its_first_20_characters(tmp_path):
    lines = history([100.0] * 6 + [49.0, 49.0])
    # The simplex sub-score fell too, less far; the worst comes first.
    lines[-4] = line(host="a", time="2026-11-08T02:00:00Z", stream_score=49.0,
                     simplex_score=60.0)
    lines[-8] = line(host="a", time="2026-11-07T02:00:00Z", stream_score=49.0,
                     simplex_score=60.0)
    process = health(tmp_path, lines)
    assert process.stdout == (
        "a\tdegraded\ttalvorin: bw -51% simplex -40% (bandwidth 49.0 vs own 100.0 group "
        "100.0; simplex 60.0 vs own 100.0 group 100.0; 2 of the last 3 quiet runs low)\n")
    assert process.stdout.split("\t")[2][:20] == "talvorin: bw -51% si"


def test_every_host_and_the_worst_exit_status(tmp_path):
    lines = history([100.0] * 6 + [50.0, 50.0]) + [line(host="new", time="2026-11-09T02:00:00Z")]
    process = run("health", write_lines(tmp_path / "h.jsonl", *lines))
    assert process.returncode == 2
    assert [row.split("\t")[:2] for row in process.stdout.splitlines()] == [
        ["a", "degraded"], ["peer0", "healthy"], ["peer1", "healthy"], ["peer2", "healthy"],
        ["new", "inconclusive"]]
    assert process.stdout.splitlines()[-1] == "new\tinconclusive\t1 quiet run of 3 needed"


def test_references_judge_a_host_without_a_history(tmp_path):
    # A fleet's newest lines give the references; a new host's three runs,
    # at half the bandwidth, are judged against them.
    fleet_file = write_lines(tmp_path / "fleet.jsonl",
                             *[line(host=f"peer{p}") for p in range(4)])
    refs = tmp_path / "refs.json"
    assert run("fleet", fleet_file, "--write-references", refs).returncode == 0
    document = json.loads(refs.read_text())
    assert document["format"] == "talvorin-references" and document["version"] == 1
    assert document["groups"][0]["medians"]["stream_score"] == 100.0
    assert document["groups"][0]["tolerance"]["stream_score"] == 0.3
    new = history([50.0] * 3, peers=0)
    assert health(tmp_path, new).returncode == 3
    process = health(tmp_path, new, "--references", refs)
    assert process.returncode == 2
    assert process.stdout.startswith("a\tdegraded\ttalvorin: bw -50% (bandwidth 50.0 vs "
                                     "reference 100.0; 3 of the last 3 quiet runs low)")


@pytest.mark.parametrize("text, message", [
    ("{", "is not a references file (not JSON)"),
    ('{"format": "other"}', "is not a references file"),
    ('{"format": "talvorin-references", "version": 1, "groups": [{"cpu": "x"}]}',
     "a group has no logical_cpus"),
])
def test_a_bad_references_file_is_an_error(tmp_path, text, message):
    refs = tmp_path / "refs.json"
    refs.write_text(text)
    process = run("health", write_lines(tmp_path / "h.jsonl", *history([100.0] * 3)),
                  "--references", refs)
    assert process.returncode == 1 and process.stdout == ""
    assert message in process.stderr


@pytest.mark.parametrize("options, message", [
    (("--host", "nobody"), "no usable line of host nobody"),
    (("--runs", "2", "--needed", "3"), "--needed 3 is more than --runs 2"),
    (("--runs", "0"), "not between 1 and 1000"),
])
def test_usage_errors_exit_1(tmp_path, options, message):
    process = run("health", write_lines(tmp_path / "h.jsonl", *history([100.0] * 3)), *options)
    assert process.returncode == 1 and process.stdout == ""
    assert message in process.stderr


def test_history_reads_several_files_in_time_order(tmp_path):
    # The newer runs in the first file: order comes from the time member.
    lines = history([100.0] * 6 + [50.0, 50.0])
    newer, older = lines[len(lines) // 2:], lines[:len(lines) // 2]
    process = run("history", write_lines(tmp_path / "2.jsonl", *newer),
                  write_lines(tmp_path / "1.jsonl", *older))
    assert process.returncode == 0, process.stderr
    rows = process.stdout.splitlines()
    assert rows[2] == ("Host   Group  Lines  Quiet  Score  Baseline  vs own  Group median  "
                       "vs group  Verdict   Detail")
    assert rows[3] == ("a          1      8      8  100.0     100.0   +0.0%         100.0     "
                       "+0.0%  degraded  talvorin: bw -50% (bandwidth 50.0 vs own 100.0 group "
                       "100.0; 2 of the last 3 quiet runs low)")


def test_the_history_page_marks_the_degraded_host_and_a_browser_draws_it(tmp_path):
    lines = history([100.0] * 6 + [50.0, 50.0]) + [line(host="<b>new</b>",
                                                          time="2026-11-09T02:00:00Z")]
    write_lines(tmp_path / "history.jsonl", *lines)
    page = tmp_path / "history.html"
    done = run("history", "--html", page, "history.jsonl", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    text = page.read_text(encoding="utf-8")
    parsed = Page(text)
    assert len(parsed.images) == 1 and parsed.images[0].startswith("data:image/png;base64,")
    assert parsed.links == [] and parsed.host_rows == 1 + 5
    assert "5 hosts in 1 group: 3 healthy, 1 degraded, 1 inconclusive." in "".join(parsed.text)
    assert '<tr class="outlier"><td class="h">a</td>' in text
    assert "&lt;b&gt;new&lt;/b&gt;" in text and "<b>new" not in text
    if CHROMIUM is None:
        pytest.skip("chromium is not installed (Debian: chromium)")
    probed = tmp_path / "probed.html"
    probed.write_text(text.replace("</body>", PROBE + "</body>"), encoding="utf-8")
    dom = subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu",
                          "--no-first-run", f"--user-data-dir={tmp_path / 'profile'}",
                          "--window-size=1280,1400", "--virtual-time-budget=5000",
                          "--dump-dom", probed.as_uri()],
                         capture_output=True, text=True, timeout=120,
                         env={**os.environ, "HOME": str(tmp_path)}, check=True).stdout
    probe = dom.split('data-probe="', 1)[1].split('"', 1)[0]
    assert probe == "drawn;5;0;natural;fits"


@pytest.mark.parametrize("data", [
    # A UTF-8 byte order mark, CR LF, a blank line, a line not UTF-8 and no
    # line feed at the end.
    b"\xef\xbb\xbf" + line(host="a").encode() + b"\r\n\n\xff\xfe\n" + line(host="b").encode(),
    # UTF-16, as Windows PowerShell 5 writes with >.
    ("\ufeff" + line(host="a") + "\r\n" + line(host="b") + "\r\n").encode("utf-16-le"),
])
def test_a_history_is_read_line_by_line_as_a_whole_file_is(tmp_path, data):
    path = tmp_path / "h.jsonl"
    path.write_bytes(data)
    warned: tuple[list, list] = ([], [])
    whole = read_results(str(path), warned[0].append, need_host=True)
    streamed = list(stream_results(str(path), warned[1].append, need_host=True))
    assert [(r.where, r.host, r.members) for r in streamed] == [
        (r.where, r.host, r.members) for r in whole]
    assert warned[1] == warned[0] and len(whole) == 2
