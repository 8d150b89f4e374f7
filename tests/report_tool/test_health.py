"""The health verdict on histories worked out by hand, its exit status and
reason line, references for new hosts, and the history report."""

import json
import os
import subprocess
from datetime import datetime, timedelta, timezone

import pytest
from support import SOURCE_DIR, line, run, write_lines
from test_html import CHROMIUM, PROBE, Page

from talvorin_report.results import read_results, stream_results

BUSY = ("talvorin: note: the machine was busy: the DRAM walk ran 40 % of its time; the "
        "figures are low")
SCORE_MEMBERS = ("score", "simplex_score", "gather_score", "stream_score")
# A steady host's runs move by a few percent: its own band is the least, ±5 %.
JITTER = (1.0, 1.02, 0.98, 1.01, 0.99, 1.03, 0.97, 1.0, 1.01, 0.99)


def run_of(day, level=1.0, host="a", **changes):
    """Host's line of day (1 is 2026-10-01): every score 100 times level,
    with the day's jitter; changes as for line()."""
    factor = level * JITTER[day % len(JITTER)]
    when = datetime(2026, 10, 1, 2, tzinfo=timezone.utc) + timedelta(days=day - 1)
    figures = {m: round(100.0 * factor, 1) for m in SCORE_MEMBERS}
    return line(**{"host": host, "time": when.strftime("%Y-%m-%dT%H:%M:%SZ"),
                   "version": "0.1.0", **figures, **changes})


def steady(days, level=1.0, **changes):
    return [run_of(day, level, **changes) for day in days]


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


EXIT = {"healthy": 0, "degraded": 2, "inconclusive": 3, "stale": 0}
LOW = 0.6  # a real fall of 40 %
NEW_NOTE = "talvorin: note: a kind of note this reader has never seen"
IGNORED = 'talvorin: note: ignored "--jsno"'
TOO_NOISY = (50.0, 100.0, 70.0, 120.0, 60.0, 95.0, 80.0, 110.0, 55.0, 90.0)

# Histories worked out by hand, one case per rule: (the lines, options, host
# a's verdict, text its third column holds, text standard error holds). A
# steady host's own band is ±5 %, so a 40 % fall is far beyond it; it
# needs 5 quiet runs of baseline before the 2N-1 = 5 runs that are replayed.
HISTORIES = [
    pytest.param(steady(range(1, 11)), (), "healthy",
                 "median of the last 3 quiet runs: score 100.0 vs own 101.0 (own band ±5%)",
                 "", id="steady"),
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW), (), "degraded",
                 "talvorin: score -41% simplex -41% gather -41% bw -41% (median of the last "
                 "3 quiet runs: score 60.0 vs own 101.0; ", "", id="a 40% fall, caught in 2 runs"),
    pytest.param(steady(range(1, 4)) + steady(range(4, 11), level=1.0), (), "healthy", "", "",
                 id="healthy after ten"),
    pytest.param(steady(range(1, 9)), (), "inconclusive", "no baseline: 3 earlier quiet runs "
                 "of 5 needed", "", id="too short for a baseline"),
    pytest.param(steady(range(1, 3)), (), "inconclusive", "2 quiet runs of 3 needed", "",
                 id="too few runs"),
    # One low line appended twice is one low run, not two of the last three.
    pytest.param(steady(range(1, 10)) + [run_of(10, LOW)] * 2, (), "healthy", "",
                 "host a: 1 repeated line counted once", id="a duplicate counts once"),
    # Two low runs dated 2099, then five good ones: judged by their place in
    # the file, the good ones are the newest.
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW, time="2099-01-01T00:00:00Z")
                 + steady(range(11, 16)), (), "healthy", "",
                 "2 lines dated in the future", id="lines from the future"),
    # Four low runs after a clock reset to 2000: the newest in the file.
    pytest.param(steady(range(1, 11)) + [run_of(10 + i, LOW, time=f"2000-01-01T00:00:0{i}Z")
                                         for i in range(4)], (), "degraded", "talvorin: score",
                 "4 lines dated before an earlier line", id="a clock reset"),
    # A new version, a smaller machine under the same name, other memory,
    # another --runs count: a new baseline, inconclusive until it has enough
    # runs, and then judged against its own runs only.
    pytest.param(steady(range(1, 11)) + steady(range(11, 14), LOW, version="0.2.0"), (),
                 "inconclusive", "history.jsonl:11 (version 0.1.0 to 0.2.0): 3 quiet runs "
                 "of 10 needed", "", id="a new version"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 21), LOW, version="0.2.0"), (),
                 "healthy", "vs own 60.6", "", id="a new version with its own baseline"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 14), LOW, logical_cpus=1, mem_gb=7.8),
                 (), "inconclusive", "(logical_cpus 2 to 1)", "", id="a smaller machine"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 14), LOW, mem_gb=11.7), (),
                 "inconclusive", "(mem_gb 23.5 to 11.7)", "", id="less memory"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 14), LOW, cpu="Other"), (),
                 "inconclusive", "(cpu Oxide Virtual Turin-like Processor to Other)", "",
                 id="another processor"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 14), runs=3), (), "inconclusive",
                 "(runs 1 to 3)", "", id="another run count"),
    # Lines of `talvorin --runs 3` are samples like any other: their peak.
    pytest.param(steady(range(1, 9), runs=3, score_min=70.0)
                 + steady(range(9, 11), LOW, runs=3, score_min=40.0), (), "degraded",
                 "talvorin: score -41%", "", id="lines of --runs 3"),
    # Memory within the grouping's 2 % is the same machine.
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW, mem_gb=23.6), (), "degraded",
                 "talvorin: ", "", id="memory within 2%"),
    # Not seen for more than 30 days before the history's newest run: stale,
    # not degraded, and left out of the exit status.
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW) + steady(range(1, 61), host="b"),
                 (), "stale", "no run since 2026-10-10, more than 30 days before the newest "
                 "run of the history", "", id="stale"),
    # Any note not marked harmless makes a run not quiet; the line's own
    # "disturbed" member, where it has one, decides instead of the notes.
    pytest.param(steady(range(1, 11)) + steady(range(11, 13), LOW, notes=NEW_NOTE), (),
                 "healthy", "", "", id="a note of an unknown kind"),
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW, notes=IGNORED), (),
                 "degraded", "talvorin: ", "", id="a harmless note"),
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW, notes=BUSY, disturbed=[]), (),
                 "degraded", "talvorin: ", "", id="disturbed empty beside a busy note"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 13), LOW, disturbed=["memory_limit"]),
                 (), "healthy", "", "", id="disturbed without a note"),
    # A host whose quiet runs spread too far for a 40 % fall to show.
    pytest.param([run_of(day, score / 100) for day, score in enumerate(TOO_NOISY, start=1)],
                 (), "inconclusive", "its quiet runs spread ±", "", id="too noisy"),
    # Recovery needs two good runs of the last three; one is not enough.
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW) + steady(range(11, 12)), (),
                 "degraded", "talvorin: ", "", id="one good run after a fall"),
    pytest.param(steady(range(1, 9)) + steady(range(9, 11), LOW) + steady(range(11, 13)), (),
                 "healthy", "", "", id="two good runs after a fall"),
    # Hysteresis (2 of 4): two low and two good of the last four keep the state.
    pytest.param(steady(range(1, 13)) + steady(range(13, 15), LOW), ("--runs", "4"),
                 "healthy", "", "", id="2 of 4 from healthy"),
    pytest.param(steady(range(1, 11)) + steady(range(11, 16), LOW) + steady(range(16, 18)),
                 ("--runs", "4"), "degraded", "", "", id="2 of 4 from degraded"),
]


@pytest.mark.parametrize("lines, options, verdict, detail, warning", HISTORIES)
def test_a_history_worked_out_by_hand(tmp_path, lines, options, verdict, detail, warning):
    process = run("health", write_lines(tmp_path / "history.jsonl", *lines), *options)
    rows = {row.split("\t")[0]: row.split("\t")[1:] for row in process.stdout.splitlines()}
    assert rows["a"][0] == verdict, rows["a"]
    assert detail in rows["a"][1]
    assert warning in process.stderr and (warning or process.stderr == "")
    assert process.returncode == max((EXIT[v] for v, _ in rows.values()),
                                     key=lambda code: (code == 2, code))


# (bandwidth sub-scores of host a's runs, busy runs by index, verdict), beside
# three steady peers: a run is low only below both its own baseline and the
# group's median, whose band for the bandwidth is the documented 30 %.
VERDICTS = [
    ([100.0] * 8 + [50.0, 50.0], None, "degraded"),
    # 71 is 29 % below: within the group's band, though beyond its own.
    ([100.0] * 8 + [71.0, 71.0, 71.0], None, "healthy"),
    # Busy runs are no evidence: low ones do not fire, and leave too few quiet runs.
    ([100.0] * 10 + [50.0, 50.0, 50.0], {10, 11, 12}, "healthy"),
    ([50.0] * 8, set(range(8)), "inconclusive"),
    # A host lower than its peers from its first run has not declined.
    ([50.0] * 10, None, "healthy"),
]


@pytest.mark.parametrize("scores, busy, verdict", VERDICTS)
def test_a_host_among_its_peers(tmp_path, scores, busy, verdict):
    process = health(tmp_path, history(scores, notes=busy))
    assert process.stdout.split("\t")[:2] == ["a", verdict]
    assert process.returncode == EXIT[verdict]


def test_the_real_runs_of_a_noisy_vm_are_never_degraded(tmp_path):
    # The quiet runs of the one-machine study on this project's two-core VM,
    # in the order they were taken: single runs from 46 to 96.
    study = SOURCE_DIR / "docs" / "validation-study.jsonl"
    runs = [json.loads(text)["talvorin"]["line"] for text in study.read_text().splitlines()
            if json.loads(text).get("condition") == "quiet"]
    assert len(runs) >= 20
    lines = [json.dumps({"host": "vm", **r, "version": "0.1.0",
                         "time": f"2026-12-{i // 24 + 1:02d}T{i % 24:02d}:00:00Z"})
             for i, r in enumerate(runs)]
    for end in range(1, len(lines) + 1):
        path = write_lines(tmp_path / "vm.jsonl", *lines[:end])
        process = run("health", path)
        assert process.stdout.split("\t")[1] != "degraded", process.stdout


def test_the_reason_line_carries_the_fact_in_its_first_20_characters(tmp_path):
    lines = history([100.0] * 8 + [49.0, 49.0])
    # The simplex sub-score fell too, less far; the worst comes first.
    lines[-4] = line(host="a", time="2026-11-10T02:00:00Z", stream_score=49.0,
                     simplex_score=60.0)
    lines[-8] = line(host="a", time="2026-11-09T02:00:00Z", stream_score=49.0,
                     simplex_score=60.0)
    process = health(tmp_path, lines)
    assert process.stdout == (
        "a\tdegraded\ttalvorin: bw -51% simplex -40% (median of the last 3 quiet runs: "
        "bandwidth 49.0 vs own 100.0 group 100.0; simplex 60.0 vs own 100.0 group 100.0; 2 of "
        "them low)\n")
    assert process.stdout.split("\t")[2][:20] == "talvorin: bw -51% si"


def test_every_host_and_the_worst_exit_status(tmp_path):
    lines = history([100.0] * 8 + [50.0, 50.0]) + [line(host="new", time="2026-11-11T02:00:00Z")]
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
    assert process.stdout.startswith("a\tdegraded\ttalvorin: bw -50% (median of the last 3 "
                                     "quiet runs: bandwidth 50.0 vs reference 100.0; 3 of them "
                                     "low)")


@pytest.mark.parametrize("text, message", [
    ("{", "is not a references file (not JSON)"),
    ('{"format": "other"}', "is not a references file"),
    ('{"format": "talvorin-references", "version": 1, "groups": [{"cpu": "x"}]}',
     "a group has no logical_cpus"),
    ('{"format": "talvorin-references", "version": 1, "groups": [{"cpu": "x", '
     '"logical_cpus": true}]}', "a group has no logical_cpus"),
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


def test_history_reads_several_files_in_the_order_given(tmp_path):
    # Runs are judged in the order of the files: given newer first, the
    # older runs count as the newest, and the times that go back are named.
    lines = history([100.0] * 8 + [50.0, 50.0])
    older, newer = lines[:len(lines) // 2], lines[len(lines) // 2:]
    files = (write_lines(tmp_path / "1.jsonl", *older), write_lines(tmp_path / "2.jsonl", *newer))
    process = run("history", *files)
    assert (process.returncode, process.stderr) == (0, "")
    rows = process.stdout.splitlines()
    assert rows[2] == ("Host   Group  Lines  Quiet  Median of last 3  Baseline  vs own  "
                       "Group median  vs group  Verdict   Detail")
    assert rows[3] == ("a          1     10     10             100.0     100.0   +0.0%         "
                       "100.0     +0.0%  degraded  talvorin: bw -50% (median of the last 3 quiet "
                       "runs: bandwidth 50.0 vs own 100.0 group 100.0; 2 of them low)")
    process = run("history", *reversed(files))
    assert "host a: 5 lines dated before an earlier line" in process.stderr
    assert process.stdout.splitlines()[3].split()[9] == "healthy"


def test_the_history_page_marks_the_degraded_host_and_a_browser_draws_it(tmp_path):
    lines = history([100.0] * 8 + [50.0, 50.0]) + [line(host="<b>new</b>",
                                                          time="2026-11-11T02:00:00Z")]
    write_lines(tmp_path / "history.jsonl", *lines)
    page = tmp_path / "history.html"
    done = run("history", "--html", page, "history.jsonl", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    text = page.read_text(encoding="utf-8")
    parsed = Page(text)
    assert len(parsed.images) == 1 and parsed.images[0].startswith("data:image/png;base64,")
    assert parsed.links == [] and parsed.host_rows == 1 + 5
    assert "5 hosts in 1 group: 3 healthy, 1 degraded, 1 inconclusive, 0 stale." in "".join(parsed.text)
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


def test_a_last_line_cut_short_is_named_and_the_whole_ones_kept(tmp_path):
    # An append that failed part way, as on a full disk, leaves half a line.
    lines = steady(range(1, 11))
    path = tmp_path / "h.jsonl"
    path.write_text("".join(text + "\n" for text in lines) + lines[0][:40], encoding="utf-8")
    process = run("health", path)
    assert process.stderr == (f"talvorin-report: warning: {path}:11: the last line is cut short "
                              "(no line feed at its end, and not a whole result); skipped\n")
    assert process.stdout.startswith("a\thealthy\t") and process.returncode == 0
    # A whole last line without its line feed is still a run.
    path.write_text("".join(text + "\n" for text in lines[:-1]) + lines[-1], encoding="utf-8")
    process = run("history", path)
    assert (process.returncode, process.stderr) == (0, "")
    assert process.stdout.splitlines()[3].split()[2] == "10"


def test_a_directory_of_a_file_per_host_is_judged_as_one_file_is(tmp_path):
    # Host a falls by 40 %; its peers stay; a node whose first append failed
    # left an empty file. Forty runs: a host's own file is read from its end
    # only as far as the verdict needs, and the verdicts are the same.
    lines = (steady(range(1, 39)) + steady(range(39, 41), LOW)
             + [run_of(day, host=f"peer{p}") for p in range(3) for day in range(1, 41)])
    single = write_lines(tmp_path / "all.jsonl", *lines)
    folder = tmp_path / "history"
    folder.mkdir()
    for host in ("a", "peer0", "peer1", "peer2"):
        write_lines(folder / f"{host}.jsonl", *[text for text in lines
                                                if json.loads(text)["host"] == host])
    (folder / "new.jsonl").write_text("")
    whole, split = run("health", single), run("health", folder)
    assert (split.returncode, split.stdout) == (whole.returncode, whole.stdout) == (
        2, split.stdout)
    table = run("history", single).stdout.splitlines()[2:7]
    assert run("history", folder).stdout.splitlines()[2:7] == table
    assert split.stderr == f"talvorin-report: warning: {folder / 'new.jsonl'} is empty; skipped\n"
    # A node's own verdict reads its own file, with the references that the
    # central job wrote from the whole directory standing in for its group.
    refs = tmp_path / "refs.json"
    central = run("fleet", "--write-references", refs, folder)
    assert central.returncode == 0
    assert central.stderr.endswith("talvorin-report: warning: 4 hosts on more than one line "
                                   "(156 lines left out): each host's newest quiet line is used "
                                   "(the last in its file), or its newest line where none is "
                                   "quiet\n")
    own = run("health", "--host", "a", "--references", refs, folder)
    assert own.returncode == 2 and own.stderr == ""
    assert " vs own 100.0 reference " in own.stdout
    assert run("health", "--host", "peer0", "--references", refs, folder).returncode == 0
    missing = run("health", "--host", "../all", folder)
    assert missing.returncode == 1 and "no history of host ../all in" in missing.stderr
    prom = tmp_path / "talvorin.prom"
    assert run("metrics", "--output", prom, folder).returncode == 0
    assert 'talvorin_health{host="a",verdict="degraded"} 1' in prom.read_text()
