"""talvorin-report validate: the join by host, a correlation worked out by
hand, too few hosts, and the page."""

import json
import re

import pytest

from support import line, run, write_lines

pytest.importorskip("scipy", reason="validate needs SciPy (Debian: python3-scipy)")


def solve_line(host, geomean_s, instances=("afiro", "sc50a"), method="dual"):
    return json.dumps({
        "cpu": "Test CPU", "logical_cpus": 2, "mem_gb": 8.0, "is_vm": True, "solver": "CLP",
        "solver_version": "1.17.6", "method": method, "command": None, "repeat": 3,
        "instances": [{"name": n, "best_s": geomean_s, "check": "ok"} for n in instances],
        "geomean_s": geomean_s, "host": host})


# Five hosts. By solver speed (1 / time) the order is b, a, c, d, e; by the
# composite a, b, c, d, e: a and b swap, so the squared rank differences add
# up to 2 and rho = 1 - 6 * 2 / (5 * (25 - 1)) = 0.9. The simplex sub-score
# follows the solver exactly (1.0), the gather sub-score runs against it
# (-1.0), and the bandwidth sub-score orders the hosts a, c, b, e, d: rank
# differences 1, 2, 1, 1, 1 against the solver, squares adding to 8, so
# rho = 1 - 6 * 8 / 120 = 0.6.
HOSTS = {
    #       score simplex gather stream time
    "a": (150, 140, 20, 150, 0.50),
    "b": (140, 150, 10, 130, 0.40),
    "c": (130, 130, 30, 140, 0.60),
    "d": (120, 120, 40, 100, 0.70),
    "e": (110, 110, 50, 110, 0.80),
}


def fleet_files(tmp_path, hosts=HOSTS, extra_scores=(), extra_solves=()):
    scores = [line(host=h, score=float(s), simplex_score=float(x), gather_score=float(g),
                   stream_score=float(b)) for h, (s, x, g, b, _) in hosts.items()]
    solves = [solve_line(h, t) for h, (_, _, _, _, t) in hosts.items()]
    return (write_lines(tmp_path / "scores.jsonl", *scores, *extra_scores),
            write_lines(tmp_path / "solves.jsonl", *solves, *extra_solves))


def correlations(stdout):
    """Each correlation line's rho: "  simplex     1.00  [ 1.00,  1.00]"."""
    rows = {}
    for text in stdout.splitlines():
        match = re.fullmatch(r"  (score|simplex|gather|bandwidth) +(-?[0-9.]+)  \[.*\]", text)
        if match:
            rows[match.group(1)] = float(match.group(2))
    return rows


def test_rank_correlations_match_the_hand_worked_ones(tmp_path):
    scores, solves = fleet_files(tmp_path)
    done = run("validate", scores, solves)
    assert done.returncode == 0, done.stderr
    assert correlations(done.stdout) == {"score": 0.9, "simplex": 1.0, "gather": -1.0,
                                         "bandwidth": 0.6}
    assert "tracks the solver best here: simplex (1.00)" in done.stdout
    # a and b are the only hosts whose ranks differ, by one place each; then
    # the bandwidth order plays no part, as the listing is by the composite.
    assert "  a              1            2" in done.stdout
    assert "  b              2            1" in done.stdout
    assert done.stderr == ""


def test_a_host_on_one_side_only_is_named_and_left_out(tmp_path):
    scores, solves = fleet_files(tmp_path, extra_scores=[line(host="only-score")],
                                 extra_solves=[solve_line("only-solve", 0.3)])
    done = run("validate", scores, solves)
    assert done.returncode == 0, done.stderr
    assert "5 hosts in both" in done.stdout
    assert "Without a solver result, left out: only-score" in done.stdout
    assert "Without a score, left out: only-solve" in done.stdout
    assert correlations(done.stdout)["score"] == 0.9


def test_fewer_than_five_hosts_are_too_few_to_judge(tmp_path):
    four = {h: v for h, v in HOSTS.items() if h != "e"}
    scores, solves = fleet_files(tmp_path, hosts=four)
    done = run("validate", scores, solves)
    assert done.returncode == 0, done.stderr
    assert ("Too few hosts to judge: 4 in both files, and a rank correlation needs at least 5."
            in done.stdout)
    assert correlations(done.stdout) == {}


@pytest.mark.parametrize("other", [{"instances": ("afiro",)}, {"method": "barrier"}])
def test_hosts_that_ran_other_instances_or_another_method_are_refused(tmp_path, other):
    scores, solves = fleet_files(tmp_path)
    with open(solves, "a", encoding="utf-8") as out:
        out.write(solve_line("e", 0.8, **other) + "\n")
    done = run("validate", scores, solves)
    assert done.returncode == 1
    assert done.stdout == ""
    assert "ran other instances or another solver" in done.stderr
    assert len(done.stderr.splitlines()) == 2  # the repeated host's warning, then the fault


def test_a_host_whose_instances_did_not_all_succeed_is_skipped(tmp_path):
    failed = json.loads(solve_line("f", 0.5))
    failed["instances"][1].update(outcome="timed_out", best_s=None)
    scores, solves = fleet_files(tmp_path, extra_solves=(json.dumps(failed),))
    done = run("validate", scores, solves)
    assert done.returncode == 0, done.stderr
    assert "not a talvorin-solve result (instance sc50a did not succeed: timed_out); skipped" \
        in done.stderr


def test_page_escapes_host_names(tmp_path):
    pytest.importorskip("matplotlib")
    hosts = dict(HOSTS)
    hosts["<b>&x"] = hosts.pop("e")
    scores, solves = fleet_files(tmp_path, hosts=hosts)
    page = tmp_path / "page.html"
    done = run("validate", scores, solves, "--html", page)
    assert done.returncode == 0, done.stderr
    text = page.read_text(encoding="utf-8")
    assert "&lt;b&gt;&amp;x" in text
    assert "<b>&x" not in text
    assert "data:image/png;base64," in text
