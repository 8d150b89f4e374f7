"""tools/validation-study.py's summarise on records made by hand: the paired
log-slowdown against the quiet cells beside each condition, its interval,
and the refusal to publish a run that was not measured on an idle machine."""

import importlib.util
import json
import math
import subprocess
import sys
from pathlib import Path

import pytest

from support import line

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "validation-study.py"
_spec = importlib.util.spec_from_file_location("validation_study", SCRIPT)
assert _spec is not None and _spec.loader is not None
study = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(study)

HEADER: "dict[str, object]" = {
    "kind": "study", "smoke": False, "seed": 7, "conditions": ["bandwidth"], "left_out": {},
    "solvers": [["clp", "dual"]], "solvers_left_out": {},
    "classes": {"25fv47": "cache", "osa-30": "memory"}}


def cell(round_number, position, condition, score, times, load=0.2, share_ok=True):
    instances = [{"name": f"/suite/{name}.mps.gz", "best_s": seconds}
                 for name, seconds in times.items()]
    return {"kind": "cell", "round": round_number, "position": position,
            "condition": condition, "load_1min": load, "waited_s": 30.0, "attempts": 1,
            "share_ok": share_ok, "talvorin": {"line": json.loads(line(score=score))},
            "solves": [{"solver": "clp", "method": "dual", "line": {"instances": instances}}]}


def rounds(load=0.2, share_ok=True):
    """Three rounds of quiet, bandwidth, quiet. 25fv47 takes 1 s and 4 s in
    the quiet cells (2 s on the log mean) and 3 s under bandwidth: +50 %
    every round. osa-30 takes 2 s quiet and 2 s * e^0.1, e^0.2, e^0.3."""
    cells = []
    for r, log_change in enumerate((0.1, 0.2, 0.3), start=1):
        cells += [cell(r, 0, "quiet", 100.0, {"25fv47": 1.0, "osa-30": 2.0}),
                  cell(r, 1, "bandwidth", 80.0,
                       {"25fv47": 3.0, "osa-30": 2.0 * math.exp(log_change)},
                       load=load if r == 1 else 0.2, share_ok=share_ok or r != 1),
                  cell(r, 2, "quiet", 100.0, {"25fv47": 4.0, "osa-30": 2.0})]
    return cells


def write(path, header, cells):
    path.write_text("".join(json.dumps(r) + "\n" for r in [header, *cells]), encoding="utf-8")


def summarise(path, *options):
    return subprocess.run([sys.executable, str(SCRIPT), "summarise", str(path), *options],
                          capture_output=True, text=True, check=False)


def test_paired_log_slowdown_against_the_quiet_neighbours():
    changes = study.paired_changes(rounds())
    assert [r for r, _ in changes["bandwidth"]] == [1, 2, 3]
    for (_, change), log_change in zip(changes["bandwidth"], (0.1, 0.2, 0.3)):
        assert change[("clp dual", "25fv47")] == pytest.approx(math.log(1.5))
        assert change[("clp dual", "osa-30")] == pytest.approx(log_change)
        assert change["score"] == pytest.approx(math.log(0.8))


def test_interval_is_students_t_over_the_rounds():
    # Mean 0.2, standard deviation 0.1, t(0.975, 2 df) = 4.3027.
    mean, low, high = study.mean_interval([0.1, 0.2, 0.3], study.student_t())
    assert (mean, low, high) == pytest.approx((0.2, 0.2 - 0.24841, 0.2 + 0.24841), abs=1e-5)
    assert math.isnan(study.mean_interval([0.1], study.student_t())[1])


def throughput():
    """One copy of osa-30 takes 1 s, each of two at once 1.25 s: 1.6 times the
    work; talvorin's triad does 50 GB/s on all processors, 30 on one."""
    def solve(jobs, seconds):
        return {"line": {"logical_cpus": 2, "jobs": jobs,
                         "instances": [{"name": "osa-30.mps.bz2", "best_s": seconds}]}}
    return {"kind": "throughput", "round": 1, "load_1min": 0.2, "waited_s": 30.0,
            "talvorin": {"line": json.loads(line())}, "jobs_1": solve(1, 1.0),
            "jobs_all": solve(2, 1.25)}


def test_summary_rows(tmp_path):
    write(tmp_path / "study.jsonl", HEADER, rounds() + [throughput()])
    done = summarise(tmp_path / "study.jsonl")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert "| bandwidth | -20 [-20, -20] | +0 [+0, +0] | +0 [+0, +0] | +0 [+0, +0] | " \
        "+0 [+0, +0] |" in lines
    assert "| clp dual | 25fv47 | cache | +50 [+50, +50] |" in lines
    assert "| clp dual | osa-30 | memory | +22 [-5, +57] |" in lines
    # The composite fell 20 %: it predicts log(1 / 0.8) = 0.223 of slowdown.
    assert "| clp dual | cache-resident | 3 | 1.82 | 0.182 |" in lines
    assert "| clp dual | memory-resident | 3 | 0.90 | 0.074 |" in lines
    assert "| 1 | osa-30 | 1.000 | 2 | 1.250 | 1.60 | 1.67 | 100.0 |" in lines


@pytest.mark.parametrize("header, load, share_ok, message", [
    (HEADER, 0.5, True, "1 of 9 cells started at a load average of 0.5 or more "
                        "(first: round 1, bandwidth, 0.50)"),
    (dict(HEADER, smoke=True), 0.2, True, "a smoke run checks the plumbing only"),
    (HEADER, 0.2, False, "1 of 9 cells had a program below 0.95 of a processor in every "
                         "attempt"),
])
def test_refuses_to_publish_a_run_not_measured_idle(tmp_path, header, load, share_ok, message):
    write(tmp_path / "study.jsonl", header, rounds(load, share_ok))
    done = summarise(tmp_path / "study.jsonl")
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == (f"validation-study: not publishable: {message} "
                           "(--draft prints the tables anyway)\n")
    draft = summarise(tmp_path / "study.jsonl", "--draft")
    assert draft.returncode == 0
    assert draft.stdout.startswith(f"DRAFT, not publishable: {message}.\n")


def test_published_tables_are_what_the_published_records_give():
    """docs/validation.md quotes summarise's output for the records kept
    beside it, unchanged."""
    docs = SCRIPT.parents[1] / "docs"
    done = summarise(docs / "validation-study.jsonl")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() in (docs / "validation.md").read_text(encoding="utf-8")
