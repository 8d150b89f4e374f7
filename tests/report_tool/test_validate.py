"""talvorin-report validate: each rule on small fleets worked out by hand,
the refusals, the inputs that once crashed it, and the page."""

import json
import os
import re
import shutil
import subprocess

import pytest

from support import PROGRAM, SOLVE_BASE, line, run, write_lines

pytest.importorskip("scipy", reason="validate needs SciPy (Debian: python3-scipy)")

from talvorin_report import validate_stats  # noqa: E402  (needs SciPy)


def solve_line(host, geomean_s, instances=("afiro", "sc50a"), iterations=17, busy=False,
               **changes):
    """The tests' talvorin-solve line (tests/support/records) on host's
    instances, with the host that the fleet recipe adds; a change of None
    removes the member."""
    instance = SOLVE_BASE["instances"][0]
    obj = {
        **SOLVE_BASE, "cpu": f"cpu {host}",
        "instances": [{**instance, "name": n, "iterations": iterations, "best_s": geomean_s,
                       "busy": busy}
                      for n in instances],
        "geomean_s": geomean_s, "geomean_instances": len(instances), "host": host, **changes}
    return json.dumps({k: v for k, v in obj.items() if v is not None}, ensure_ascii=False)


def score_line(host, score, simplex=100.0, gather=100.0, stream=100.0, **changes):
    changes = {"cpu": f"cpu {host}", **changes}
    return line(host=host, score=float(score), simplex_score=float(simplex),
                gather_score=float(gather), stream_score=float(stream), **changes)


# Five hosts, each its own configuration. By solver speed (1 / time) the
# order is b, a, c, d, e; by the composite a, b, c, d, e: a and b swap, so the
# squared rank differences add up to 2 and rho = 1 - 6 * 2 / (5 * 24) = 0.9.
# Of the 120 orders of five, 5 come out at 0.9 or above (the identity and the
# four swaps of neighbours) and 5 at -0.9 or below: p = 10 / 120 = 0.0833.
# Simplex follows the solver exactly and gather runs against it: 2 / 120.
# Bandwidth orders them a, c, b, e, d: squares adding to 8, rho = 0.6; 21
# orders have squares adding to 8 or less, p = 42 / 120 = 0.35.
HOSTS = {
    #       score simplex gather stream time
    "a": (150, 140, 20, 150, 0.50),
    "b": (140, 150, 10, 130, 0.40),
    "c": (130, 130, 30, 140, 0.60),
    "d": (120, 120, 40, 100, 0.70),
    "e": (110, 110, 50, 110, 0.80),
}


def fleet_files(tmp_path, hosts=HOSTS, extra_scores=(), extra_solves=()):
    scores = [score_line(h, s, x, g, b) for h, (s, x, g, b, _) in hosts.items()]
    solves = [solve_line(h, t) for h, (_, _, _, _, t) in hosts.items()]
    return (write_lines(tmp_path / "scores.jsonl", *scores, *extra_scores),
            write_lines(tmp_path / "solves.jsonl", *solves, *extra_solves))


def statistics_lines(stdout):
    """Each correlation line, "score 0.90 p = 0.0833", its blanks squeezed."""
    return {m.group(1): " ".join(m.group(2).split()) for m in (
        re.fullmatch(r"  (score|simplex|gather|bandwidth) +(.*)", text)
        for text in stdout.splitlines()) if m}


def verdict(stdout):
    last = stdout.splitlines()[-1]
    assert last.startswith("Verdict: ")
    return last[len("Verdict: "):]


def test_five_configurations_get_exact_p_values_and_no_interval(tmp_path):
    done = run("validate", *fleet_files(tmp_path))
    assert (done.returncode, done.stderr) == (0, "")
    assert statistics_lines(done.stdout) == {
        "score": "0.90 p = 0.0833", "simplex": "1.00 p = 0.0167", "gather": "-1.00 p = 0.0167",
        "bandwidth": "0.60 p = 0.35"}
    assert "over 5 configurations, the effective number of observations" in done.stdout
    assert verdict(done.stdout) == ("inconclusive: rho 0.90 over 5 configurations, and its "
                                    "p-value is above 0.05 (p = 0.0833)")
    # a and b are the only hosts whose ranks differ, by one place each.
    assert "  a              1            2\n  b              2            1\n" in done.stdout


def test_a_perfectly_ordered_fleet_of_five_is_significant_but_not_certain(tmp_path):
    # Speed is the score squared, so the log-log slope is exactly 2.
    hosts = {h: (s, s, s, s, 1 / (s / 100) ** 2) for h, s in zip("abcde", (150, 140, 130, 120, 110))}
    done = run("validate", *fleet_files(tmp_path, hosts))
    assert (done.returncode, done.stderr) == (0, "")
    assert statistics_lines(done.stdout)["score"] == "1.00 p = 0.0167"
    assert ("Log-log slope of solver speed on score: 2.00 [2.00, 2.00] (1: twice the score, "
            "twice the speed)") in done.stdout
    assert verdict(done.stdout) == ("the score orders these 5 configurations as the solver "
                                    "does (rho 1.00, p = 0.0167)")


def test_identical_hosts_count_once_and_each_host_is_the_median_of_its_lines(tmp_path):
    # Four more hosts of b's configuration, each as fast as b, and a third
    # line for a that alone would reverse a and b: the configurations' medians
    # and so the statistics stay those of the five-host fleet.
    clones = [score_line(f"b{i}", 140, 150, 10, 130, cpu="cpu b") for i in range(4)]
    clone_solves = [solve_line(f"b{i}", 0.40, cpu="cpu b") for i in range(4)]
    scores, solves = fleet_files(
        tmp_path, extra_scores=clones + [score_line("a", 150, 140, 20, 150)],
        extra_solves=clone_solves + [solve_line("a", 0.30), solve_line("a", 0.55)])
    done = run("validate", scores, solves)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.startswith("Score against solver speed: 9 hosts in both")
    assert "in 5 configurations" in done.stdout
    assert statistics_lines(done.stdout)["score"] == "0.90 p = 0.0833"


# Ten configurations, scores 10 down to 1. Speeds in the same order but for
# the first two swapped: squares adding to 2, rho = 1 - 12 / 990 = 0.9879,
# Bonett-Wright error sqrt((1 + rho^2 / 2) / 7) = 0.4610, and the interval
# tanh(atanh(rho) -+ 1.96 * 0.4610) = [0.93, 1.00]. The first and the last
# swapped instead: squares adding to 162, rho = 0.0182, interval [-0.62, 0.64].
@pytest.mark.parametrize("order, expected, judged", [
    ((1, 0, 2, 3, 4, 5, 6, 7, 8, 9), "0.99 [ 0.93, 1.00]",
     "the score orders these 10 configurations as the solver does (rho 0.99, interval "
     "[0.93, 1.00])"),
    # A perfect order is taken as the nearest imperfect one: not [1.00, 1.00].
    ((0, 1, 2, 3, 4, 5, 6, 7, 8, 9), "1.00 [ 0.93, 1.00]",
     "the score orders these 10 configurations as the solver does (rho 1.00, interval "
     "[0.93, 1.00])"),
    ((9, 1, 2, 3, 4, 5, 6, 7, 8, 0), "0.02 [-0.62, 0.64]",
     "inconclusive: rho 0.02 over 10 configurations, and its interval spans zero "
     "(interval [-0.62, 0.64])"),
])
def test_from_ten_configurations_a_fisher_z_interval(tmp_path, order, expected, judged):
    hosts = {f"h{i}": (100 - i, 100, 100, 100, 1 + order[i]) for i in range(10)}
    done = run("validate", *fleet_files(tmp_path, hosts))
    assert (done.returncode, done.stderr) == (0, "")
    assert statistics_lines(done.stdout)["score"] == expected
    assert verdict(done.stdout) == judged


def test_a_sub_score_leads_only_beyond_chance(tmp_path):
    # 30 configurations: simplex in the solver's order, gather against it,
    # bandwidth in a fixed shuffle. Simplex leads both by far.
    shuffle = [(7 * i) % 30 for i in range(30)]
    hosts = {f"h{i:02d}": (100 + i, 100 + i, 200 - i, 100 + shuffle[i], 1 / (1 + i))
             for i in range(30)}
    done = run("validate", *fleet_files(tmp_path, hosts))
    assert (done.returncode, done.stderr) == (0, "")
    assert ("The sub-score that tracks the solver best: simplex (1.00), ahead of gather "
            "(p = 0) and bandwidth (p = 0), Holm-adjusted") in done.stdout
    # The five-host fleet: simplex is highest, but not beyond chance.
    done = run("validate", *fleet_files(tmp_path))
    assert "None leads: simplex (1.00) is not ahead of bandwidth (0.60, p = " in done.stdout


def test_holm_multiplies_the_kth_smallest_and_keeps_the_order():
    assert validate_stats.holm([0.01, 0.04, 0.03]) == pytest.approx([0.03, 0.06, 0.06])
    assert validate_stats.holm([0.5, 0.9]) == [1.0, 1.0]


@pytest.mark.parametrize("hosts, judged", [
    ({h: (100, 90, 80, 70, t) for h, t in zip("abcde", (1, 2, 3, 4, 5))},
     "inconclusive: every configuration has the same score, so nothing can be ranked"),
    ({h: (s, 90, 80, 70, 1.0) for h, s in zip("abcde", (1, 2, 3, 4, 5))},
     "inconclusive: the solver is as fast on every configuration, so nothing can be ranked"),
    ({h: v for h, v in HOSTS.items() if h != "e"},
     "inconclusive: 4 configurations of hosts, and a rank correlation needs at least 5"),
])
def test_what_cannot_be_judged_says_so(tmp_path, hosts, judged):
    done = run("validate", *fleet_files(tmp_path, hosts))
    assert (done.returncode, done.stderr) == (0, "")
    assert statistics_lines(done.stdout) == {}
    assert verdict(done.stdout) == judged


def test_one_host_is_one_configuration(tmp_path):
    done = run("validate", *fleet_files(tmp_path, {"a": HOSTS["a"]}))
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.startswith("Score against solver speed: 1 host in both ")
    assert ", in 1 configuration (hosts with" in done.stdout
    assert verdict(done.stdout) == ("inconclusive: 1 configuration of hosts, and a rank "
                                    "correlation needs at least 5")


def test_hosts_on_one_side_only_are_named_and_left_out(tmp_path):
    scores, solves = fleet_files(tmp_path, extra_scores=[score_line("only-score", 100)],
                                 extra_solves=[solve_line("only-solve", 0.3)])
    done = run("validate", scores, solves)
    assert (done.returncode, done.stderr) == (0, "")
    assert "5 hosts in both" in done.stdout
    assert "Without a solver result, left out: only-score\n" in done.stdout
    assert "Without a score, left out: only-solve\n" in done.stdout


BUSY = "talvorin: note: the machine was busy: the DRAM walk ran 46 % of its time; the figures are low"


@pytest.mark.parametrize("disturbed_score, disturbed_solves", [
    # Lines written before the disturbed member: talvorin's note pasted by
    # the recipe, and talvorin-solve's instance that ran busy.
    ({"notes": BUSY, "disturbed": None}, [{"busy": True, "disturbed": None}]),
    # Lines that say it themselves.
    ({"disturbed": ["busy"]}, [{"disturbed": ["quota"]}, {"disturbed": ["busy"], "busy": True}]),
])
def test_disturbed_lines_are_left_out_and_counted(tmp_path, disturbed_score, disturbed_solves):
    # A busy line for a that would reverse a and b, and slow solves of c.
    scores, solves = fleet_files(
        tmp_path, extra_scores=[score_line("a", 10, **disturbed_score)],
        extra_solves=[solve_line("c", 9.0, **changes) for changes in disturbed_solves])
    done = run("validate", scores, solves)
    assert (done.returncode, done.stderr) == (0, "")
    assert (f"Disturbed lines, left out: 1 in {scores}, "
            f"{len(disturbed_solves)} in {solves} (--keep-noted uses them)") in done.stdout
    assert statistics_lines(done.stdout)["score"] == "0.90 p = 0.0833"
    kept = run("validate", "--keep-noted", scores, solves)
    assert "left out" not in kept.stdout
    assert statistics_lines(kept.stdout)["score"] != "0.90 p = 0.0833"


def test_copies_past_their_possible_efficiency_are_a_disturbance(tmp_path):
    """A fleet that ran two copies at once: a line whose copies came out past
    their possible efficiency says "copies", with no instance busy, and is
    left out as a busy one is."""
    scores = write_lines(tmp_path / "scores.jsonl",
                         *[score_line(h, s, x, g, b) for h, (s, x, g, b, _) in HOSTS.items()])
    solves = write_lines(tmp_path / "solves.jsonl",
                         *[solve_line(h, t, jobs=2, disturbed=[])
                           for h, (_, _, _, _, t) in HOSTS.items()],
                         solve_line("c", 9.0, jobs=2, disturbed=["copies"]))
    done = run("validate", scores, solves)
    assert (done.returncode, done.stderr) == (0, "")
    assert f"1 in {solves} (--keep-noted uses them)" in done.stdout
    assert statistics_lines(done.stdout)["score"] == "0.90 p = 0.0833"
    kept = run("validate", "--keep-noted", scores, solves)
    assert statistics_lines(kept.stdout)["score"] != "0.90 p = 0.0833"


# What e ran differently from a, and how the refusal names it.
@pytest.mark.parametrize("changes, named", [
    ({"solver_version": "1.17.7"}, 'solver_version "1.17.7" against "1.17.6"'),
    ({"solver_version": None}, 'solver_version null against "1.17.6"'),
    ({"method": "barrier"}, 'method "barrier" against "dual"'),
    ({"jobs": 2}, "jobs 2 against 1"),
    ({"repeat": 5}, "repeat 5 against 3"),
    ({"instances": ["afiro"]}, 'instances ["afiro"] against ["afiro", "sc50a"]'),
    ({"iterations": 18}, "iterations on afiro 18 against 17"),
])
def test_hosts_that_ran_otherwise_are_refused_by_name(tmp_path, changes, named):
    instances = changes.pop("instances", ("afiro", "sc50a"))
    iterations = changes.pop("iterations", 17)
    scores, solves = fleet_files(tmp_path, extra_solves=[
        solve_line("e", 0.8, instances, iterations, **changes)])
    done = run("validate", scores, solves)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == (f"talvorin-report: hosts that ran otherwise than a ({solves}:1); "
                           f"validate compares like with like: e ({named})\n")


def test_iteration_counts_within_one_percent_are_alike(tmp_path):
    hosts = {h: v for h, v in HOSTS.items()}
    scores = [score_line(h, s, x, g, b) for h, (s, x, g, b, _) in hosts.items()]
    solves = [solve_line(h, t, iterations=1000 + 10 * (h == "e"))
              for h, (_, _, _, _, t) in hosts.items()]
    done = run("validate", write_lines(tmp_path / "s.jsonl", *scores),
               write_lines(tmp_path / "v.jsonl", *solves))
    assert (done.returncode, done.stderr) == (0, "")


def test_a_host_whose_processor_differs_between_the_files_is_refused(tmp_path):
    scores, solves = fleet_files(tmp_path, extra_solves=[solve_line("c", 0.6, cpu="cpu x")])
    done = run("validate", scores, solves)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == ("talvorin-report: hosts whose cpu or logical_cpus differ between "
                           "their lines; refused: c (cpu c, 2 logical CPUs against cpu x, 2 "
                           "logical CPUs)\n")


def big_geomean():
    return solve_line("a", 0.5).replace('"geomean_s": 0.5', '"geomean_s": 1' + "0" * 400)


# Inputs that once ended in a traceback or did the wrong thing: the exit
# status and the whole of standard error.
@pytest.mark.parametrize("make, status, stderr", [
    (lambda p: (write_lines(p / "s", score_line("a", 100)),
                write_lines(p / "v", big_geomean())), 1,
     "talvorin-report: warning: {v}:1: not a talvorin-solve result (member 'geomean_s' is not "
     "a positive number); skipped\ntalvorin-report: {v} holds no talvorin-solve result line "
     "with a host\n"),
    (lambda p: (write_lines(p / "s", score_line("H0", 100)),
                write_lines(p / "v", solve_line("h0", 0.5))), 1,
     "talvorin-report: no host is in both {s} and {v}; host names must match exactly\n"),
    (lambda p: ("/dev/zero", write_lines(p / "v", solve_line("a", 0.5))), 1,
     "talvorin-report: /dev/zero is larger than 512 MiB, the limit for one input\n"),
    (lambda p: (write_lines(p / "s", score_line("a", 100)), "-"), 1,
     "talvorin-report: standard input is empty\n"),
    (lambda p: ("-", "-"), 1,
     "talvorin-report: SCORES and SOLVES cannot both be standard input\n"),
])
def test_bad_inputs_give_one_clear_line(tmp_path, make, status, stderr):
    scores, solves = make(tmp_path)
    done = subprocess.run([str(p) for p in (PROGRAM, "validate", scores,
                                            solves)],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout) == (status, "")
    assert done.stderr == stderr.format(s=scores, v=solves)


@pytest.mark.parametrize("encode", [
    lambda text: text.encode("utf-8"),
    lambda text: b"\xef\xbb\xbf" + text.encode("utf-8"),
    lambda text: text.encode("utf-16"),
    lambda text: b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"),
])
def test_solves_are_read_as_scores_are(tmp_path, encode):
    scores, solves = fleet_files(tmp_path)
    plain = run("validate", scores, solves)
    data = encode(open(solves, encoding="utf-8").read())
    for name in ("solves", "-"):
        if name == "-":
            done = subprocess.run([str(PROGRAM), "validate", scores, "-"],
                                  input=data, capture_output=True, check=False)
            stdout = done.stdout.decode().replace("standard input", solves)
        else:
            (tmp_path / "encoded").write_bytes(data)
            done = subprocess.run([str(PROGRAM), "validate", scores,
                                   str(tmp_path / "encoded")], capture_output=True, check=False)
            stdout = done.stdout.decode().replace(str(tmp_path / "encoded"), solves)
        assert (done.returncode, done.stderr) == (0, b"")
        assert stdout == plain.stdout


def test_a_host_whose_instances_did_not_all_succeed_is_skipped(tmp_path):
    failed = json.loads(solve_line("f", 0.5))
    failed["instances"][1].update(outcome="timed_out", best_s=None)
    scores, solves = fleet_files(tmp_path, extra_solves=(json.dumps(failed),))
    done = run("validate", scores, solves)
    assert done.returncode == 0, done.stderr
    assert "not a talvorin-solve result (instance sc50a did not succeed: timed_out); skipped" \
        in done.stderr


def test_the_page_never_overwrites_an_input(tmp_path):
    scores, solves = fleet_files(tmp_path)
    before = [open(p, "rb").read() for p in (scores, solves)]
    for out in (scores, solves):
        done = run("validate", "--html", out, scores, solves)
        assert (done.returncode, done.stdout) == (1, "")
        assert done.stderr == (f"talvorin-report: --html {out} is an input file; refusing to "
                               "overwrite it\n")
    assert [open(p, "rb").read() for p in (scores, solves)] == before


def test_the_page_has_the_verdict_escaped_names_and_hosts_by_score(tmp_path):
    pytest.importorskip("matplotlib")
    hosts = dict(HOSTS)
    hosts["<b>&x"] = hosts.pop("e")
    hosts["LONE"] = hosts.pop("d")
    hosts["y" * 12000] = hosts.pop("c")
    scores, solves = fleet_files(tmp_path, hosts)
    for path in (scores, solves):
        # A lone surrogate: valid JSON, but no character; no UTF-8 file holds one.
        with open(path, encoding="utf-8") as handle:
            held = handle.read()
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(held.replace("LONE", "\\ud800 lone"))
    page = tmp_path / "page.html"
    done = run("validate", scores, solves, "--html", page)
    assert (done.returncode, done.stderr) == (0, "")
    text = page.read_text(encoding="utf-8")
    assert "&lt;b&gt;&amp;x" in text and "<b>&x" not in text
    assert "\ufffd lone" in text
    assert "y" * 59 + "…" in text and "y" * 61 not in text
    assert f"<p class=verdict id=verdict>Verdict: {verdict(done.stdout)}</p>" in text
    order = re.findall(r"<tr><td>([^<]*)</td><td class=n>\d+</td><td class=n>([0-9.]+)</td>",
                       text.split("id=hosts")[1])
    assert [float(score) for _, score in order] == [150, 140, 130, 120, 110]


CHROMIUM = shutil.which("chromium")
SCREENSHOTS = os.environ.get("TALVORIN_SCREENSHOTS")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed (Debian: chromium; "
                    "tools/install-deps.sh test installs it)")
def test_a_browser_draws_the_page_at_full_width(tmp_path):
    pytest.importorskip("matplotlib")
    from support import made_up_fleet
    lines = made_up_fleet(60)
    write_lines(tmp_path / "scores.jsonl", *lines)
    # The solver's time falls with the simplex sub-score, and a little noise.
    solves = []
    for number, text in enumerate(lines):
        obj = json.loads(text)
        seconds = round(400 / obj["simplex_score"] * (1 + (number % 7 - 3) / 100), 4)
        solves.append(solve_line(obj["host"], seconds, cpu=obj["cpu"],
                                 logical_cpus=obj["logical_cpus"]))
    write_lines(tmp_path / "solves.jsonl", *solves)
    page = tmp_path / "validate.html"
    done = run("validate", "--html", page, "scores.jsonl", "solves.jsonl", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    browser = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--hide-scrollbars", f"--user-data-dir={tmp_path / 'profile'}"]
    env = {**os.environ, "HOME": str(tmp_path)}
    probe = ("<script>window.addEventListener('load', () => document.body.setAttribute("
             "'data-probe', [document.images[0].naturalWidth > 0, document.querySelector("
             "'#hosts').offsetWidth, document.body.scrollWidth, innerWidth].join(',')));</script>")
    probed = tmp_path / "probed.html"
    probed.write_text(page.read_text(encoding="utf-8").replace("</body>", probe + "</body>"),
                      encoding="utf-8")
    dom = subprocess.run(browser + ["--window-size=1280,1400", "--virtual-time-budget=5000",
                                    "--dump-dom", probed.as_uri()],
                         capture_output=True, text=True, timeout=120, env=env, check=True).stdout
    probed_values = re.search(r'data-probe="([^"]*)"', dom)
    assert probed_values, dom
    drawn, table, content, window = probed_values.group(1).split(",")
    assert drawn == "true"
    # The table takes the whole width and nothing runs off the screen.
    assert int(table) > 0.9 * int(window) and int(content) <= int(window)
    shot = tmp_path / "validate-report.png"
    subprocess.run(browser + ["--window-size=1280,1400", f"--screenshot={shot}", page.as_uri()],
                   capture_output=True, timeout=120, env=env, check=True)
    assert shot.read_bytes().startswith(PNG_SIGNATURE)
    if SCREENSHOTS:
        shutil.copy(shot, SCREENSHOTS)


def squared_fleet(count):
    """count configurations whose solver speed is their score squared: the
    log-log slope is exactly 2, its interval [2, 2]."""
    return {f"h{i:02d}": (100 + 10 * i, 100, 100, 100, 1 / ((100 + 10 * i) / 100) ** 2)
            for i in range(count)}


def test_a_calibration_holds_the_slope_and_what_ran(tmp_path):
    out = tmp_path / "calibration.json"
    done = run("validate", "--write-calibration", out, *fleet_files(tmp_path, squared_fleet(10)))
    assert (done.returncode, done.stderr) == (0, "")
    written = out.read_text(encoding="utf-8")
    assert written.count("\n") == 1
    calibration = json.loads(written, parse_constant=pytest.fail)
    assert calibration.pop("slope") == pytest.approx(2)
    assert calibration.pop("interval") == pytest.approx([2, 2])
    assert calibration == {
        "kind": "talvorin-report calibration", "solver": "CLP", "solver_version": "1.17.6",
        "command": None, "method": "dual", "instances": ["afiro", "sc50a"], "configurations": 10,
        "hosts": 10, "confidence": 0.95, "fit": "least squares of log solver speed on log score "
        "over the configurations' medians, Student t interval", "enough": True,
        "format_version": 1}


@pytest.mark.parametrize("count, said, slope", [
    (5, "the slope's interval rests on 5 configurations; from 10 on it means something", 2),
    (2, "2 configurations give no slope (3 or more with different scores do); the file holds "
        "none", None),
])
def test_a_calibration_of_too_few_configurations_is_written_but_says_so(tmp_path, count, said,
                                                                          slope):
    out = tmp_path / "calibration.json"
    done = run("validate", "--write-calibration", out,
               *fleet_files(tmp_path, squared_fleet(count)))
    assert done.returncode == 0
    assert done.stderr == f"talvorin-report: warning: --write-calibration {out}: {said}\n"
    calibration = json.loads(out.read_text(encoding="utf-8"))
    assert (calibration["enough"], calibration["slope"] and round(calibration["slope"])) == (
        False, slope)


def test_compare_and_fleet_show_the_solver_speed_a_score_ratio_means(tmp_path):
    calibration = tmp_path / "calibration.json"
    run("validate", "--write-calibration", calibration, *fleet_files(tmp_path, squared_fleet(10)))
    before = write_lines(tmp_path / "before.jsonl", *(line(score=100.0) for _ in range(9)))
    after = write_lines(tmp_path / "after.jsonl", *(line(score=110.0) for _ in range(9)))
    # 1.1 squared: 21 % faster, and the interval [2, 2] gives no spread.
    said = ("Solver speed to expect from the score's change: +21.0% [+21.0..+21.0%], by the "
            "calibration (CLP 1.17.6 dual on 2 instances: slope 2.00 [2.00, 2.00] over 10 "
            "configurations)\n")
    done = run("compare", "--calibration", calibration, before, after)
    assert (done.returncode, done.stderr) == (0, "")
    assert said in done.stdout
    assert "Solver speed" not in run("compare", before, after).stdout
    figures = json.loads(run("compare", "--json", "--calibration", calibration, before,
                             after).stdout)
    assert figures["solver_speed"]["change"] == pytest.approx(0.21)
    assert json.loads(run("compare", "--json", before, after).stdout)["solver_speed"] is None
    # A host whose score is 30 % below its group's median: 0.7 squared is
    # 0.49, a solver speed 51 % below.
    hosts = write_lines(tmp_path / "fleet.jsonl", *(line(host=f"n{i}", score=100.0)
                                                    for i in range(4)),
                        line(host="slow", score=70.0))
    done = run("fleet", "--calibration", calibration, hosts)
    assert (done.returncode, done.stderr) == (0, "")
    assert ("  slow  group 1  score 70.0, 30.0% below the median 100.0 (noise band ±20.0%, "
            "docs); solver speed expected 51.0% [51.0, 51.0] below\n") in done.stdout


@pytest.mark.parametrize("text, said", [
    ('{"format": "talvorin-references"}', "{c} is not a calibration that validate "
     "--write-calibration wrote"),
    ("not JSON", "{c} is not a calibration that validate --write-calibration wrote"),
    ('{"kind": "talvorin-report calibration", "format_version": 2}', "{c} is a calibration of "
     "another format version; write it again with this validate --write-calibration"),
    ('{"kind": "talvorin-report calibration", "slope": 1.5, "interval": [2, 1], '
     '"confidence": 0.95, "configurations": 10, "instances": [], "format_version": 1}',
     "{c}: a calibration whose slope, interval, confidence, configurations or instances are "
     "not what validate writes"),
])
def test_a_file_that_is_no_usable_calibration_is_one_clear_line(tmp_path, text, said):
    calibration = write_lines(tmp_path / "c.json", text)
    results = write_lines(tmp_path / "r.jsonl", line())
    for command in (["compare", "--calibration", calibration, results, results],
                    ["fleet", "--calibration", calibration, results]):
        done = run(*command)
        assert (done.returncode, done.stdout) == (1, "")
        assert done.stderr == f"talvorin-report: {said.format(c=calibration)}\n"
