"""tools/validation-study.py's summarise on records made by hand: the paired
log-slowdown against the quiet cells beside each condition, its interval,
and the refusal to publish a run that was not measured on an idle machine."""

import importlib.util
import json
import math
import os
import signal
import subprocess
import sys
import time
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
    assert [r for r, _, _ in changes["bandwidth"]] == [1, 2, 3]
    for (_, _, change), log_change in zip(changes["bandwidth"], (0.1, 0.2, 0.3)):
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
    assert "| clp dual | cache-resident | 3 | 1.82 [1.82, 1.82] | 0.182 |" in lines
    assert "| clp dual | memory-resident | 3 | 0.90 [0.60, 1.05] | 0.074 |" in lines
    # Within each cell osa-30 slowed e^0.1 to e^0.3 against 25fv47's 1.5:
    # log-differences -0.305, -0.205, -0.105, whose mean is a fall of 19 %.
    assert "| bandwidth | -19 [-36, +4] | - |" in lines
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


@pytest.mark.parametrize("function, x, y, expected", [
    (study.spearman, [1, 2, 3, 4], [1, 3, 2, 4], 0.8),
    # Ties share their mean rank: ranks 1.5, 1.5, 3 against 1, 2, 3.
    (study.spearman, [5, 5, 7], [1, 2, 3], 0.8660254),
    (study.pearson, [1, 2, 3], [2, 4, 7], 0.9933993),
    (study.ols_slope, [1, 2, 3], [2, 4, 7], 2.5),
    # y exactly linear in x: the reverse regression implies the same slope.
    (study.reverse_bound, [1, 2, 3], [2, 4, 6], 2.0),
    # Slope 0.4 and r² 0.8: the reverse regression implies 0.4 / 0.8.
    (study.reverse_bound, [1, 2, 3, 4], [1, 1, 2, 2], 0.5),
])
def test_association_figures(function, x, y, expected):
    assert function(x, y) == pytest.approx(expected)


def test_fixed_effects_slope_and_its_newey_west_interval():
    """Two runs whose levels differ: pooled, the slope would be the runs'
    offset; within runs it is 0.5. The interval matches the sandwich formula
    written out with the run dummies, lags kept within a run."""
    import numpy as np
    x = [0.0, 0.3, 0.1, 0.4, 0.2, 2.0, 2.2, 2.1, 2.4, 2.3]
    noise = [0.02, -0.01, 0.03, -0.02, 0.0, 0.01, -0.03, 0.02, 0.0, -0.01]
    y = [0.5 * a + (3.0 if i >= 5 else 0.0) + e for i, (a, e) in enumerate(zip(x, noise))]
    groups = [1] * 5 + [2] * 5
    slope, low, high = study.hac_slope(x, y, groups, 1.959964)
    design = np.column_stack([x, [g == 1 for g in groups], [g == 2 for g in groups]]).astype(float)
    beta, *_ = np.linalg.lstsq(design, np.array(y), rcond=None)
    scores = design * (np.array(y) - design @ beta)[:, None]
    lag = study.newey_west_lag(len(x))
    meat = scores.T @ scores
    for k in range(1, lag + 1):
        same = np.array([groups[t] == groups[t - k] for t in range(k, len(x))])
        cross = scores[k:][same].T @ scores[:-k][same]
        meat += (1 - k / (lag + 1)) * (cross + cross.T)
    bread = np.linalg.inv(design.T @ design)
    half = 1.959964 * math.sqrt((bread @ meat @ bread)[0, 0])
    assert slope == pytest.approx(beta[0]) and 0.4 < slope < 0.6
    assert (low, high) == pytest.approx((beta[0] - half, beta[0] + half))


def test_block_resamples_stay_within_their_run_and_repeat_from_the_seed():
    samples = study.block_resamples([4, 6], 3, 50, seed=1)
    assert samples == study.block_resamples([4, 6], 3, 50, seed=1)
    for sample in samples:
        assert len(sample) == 10
        assert all(0 <= i < 4 for i in sample[:4]) and all(4 <= i < 10 for i in sample[4:])
        # Moving blocks: the first run's draw is two runs of 3 consecutive cells, cut to 4.
        assert sample[1] == sample[0] + 1 and sample[2] == sample[1] + 1


def tracking_cells():
    """Twelve cells whose composite wanders and whose solve speed follows it
    with an elasticity of exactly 0.5; the simplex sub-score follows the
    composite, the gather sub-score is unrelated to it."""
    scores = [50, 60, 45, 70, 80, 65, 55, 75, 90, 85, 40, 95]
    gathers = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8]
    cells = []
    for t, score in enumerate(scores):
        c = cell(1 + t // 6, t % 6, "quiet", float(score),
                 {"25fv47": 0.2 * (score / 50) ** -0.5, "osa-30": (score / 50) ** -0.5})
        c["talvorin"]["line"].update(simplex_score=score * 1.1, gather_score=gathers[t],
                                     stream_score=50.0 + t)
        cells.append(c)
    return cells


def test_association_tables_find_an_exact_elasticity():
    lines = study.association_tables(tracking_cells(), 1.959964).splitlines()
    assert "After the fact" in lines[1]
    for series in ("clp dual 25fv47", "clp dual osa-30", "geometric mean of all"):
        assert (f"| {series} | 1.00 [1.00, 1.00] | 1.00 | 0.50 [0.50, 0.50] | "
                "0.50 [0.50, 0.50] | 0.50 |") in lines
    assert "| composite | 1.00 [1.00, 1.00] | 0.50 [0.50, 0.50] | 1.00 to 1.00 |" in lines
    assert "| simplex | 1.00 [1.00, 1.00] | 0.50 [0.50, 0.50] | 1.00 to 1.00 |" in lines
    assert any(row.startswith("| simplex − gather | ") for row in lines)


@pytest.mark.parametrize("values, interval, inside", [
    # Mean 0, sd 0.01, 3 rounds: t(0.95, 2) = 2.92, half-width 1.7 %.
    ([-0.01, 0.0, 0.01], "[-2, +2]", True),
    # Mean 0, the same 3 rounds spread ten times wider: includes 0, not shown equal.
    ([-0.1, 0.0, 0.1], "[-16, +18]", False),
    ([0.1, 0.1, 0.1], "[+11, +11]", False),
    ([0.02], "-", False),
])
def test_changes_nothing_needs_the_90_percent_interval_within_5_percent(values, interval,
                                                                        inside):
    assert study.equivalence(values, study.student_t()) == (interval, inside)


@pytest.mark.parametrize("log_step, text", [
    (math.log(1.62), "1.62 (a rise of 62 % or a fall of 38 %)"),
    (-math.log(2.0), "2.00 (a rise of 100 % or a fall of 50 %)"),
])
def test_moves_are_worded_as_factors(log_step, text):
    assert study.factor_text(log_step) == text


# What talvorin-solve --list-solvers writes, GLPK built in.
LISTING = (
    '{"name":"clp","label":"CLP","version":"1.17.6","methods":['
    '{"name":"dual","interior_point":false},{"name":"primal","interior_point":false},'
    '{"name":"barrier","interior_point":true}]}\n'
    '{"name":"glpk","label":"GLPK","version":"5.0","methods":['
    '{"name":"simplex","interior_point":false},{"name":"interior","interior_point":true}]}\n')


def answers_listing(listing=LISTING):
    """The start of a fake talvorin-solve that answers --list-solvers."""
    return f"#!/bin/sh\nif [ \"$1\" = --list-solvers ]; then\n  printf '%s' '{listing}'\n" \
        "  exit 0\nfi\n"


FAKE_PROGRAM = answers_listing() + """
# Stands for talvorin and talvorin-solve: answers at once until the call
# numbered $BLOCK_AT, which waits as a long measurement would.
echo x >> "$STATE/calls"
if [ "$(wc -l < "$STATE/calls")" -ge "$BLOCK_AT" ]; then
  echo $$ > "$STATE/blocked"
  exec sleep 300
fi
echo '{"instances": []}'
"""

RUN_WITH_FAKE_THP = """
import importlib.util, sys
from pathlib import Path
spec = importlib.util.spec_from_file_location("study", sys.argv[1])
study = importlib.util.module_from_spec(spec)
spec.loader.exec_module(study)
study.THP = Path(sys.argv[2])
study.thp_setting = lambda: study.THP.read_text().strip()
sys.argv = [sys.argv[1], *sys.argv[3:]]
study.main()
"""


def processes_under(folder):
    """The processes whose program lies under folder."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "exe").startswith(str(folder)):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


@pytest.mark.parametrize("seed, first_condition", [(1, "spin"), (5, "thp-never")])
@pytest.mark.parametrize("signal_number", [signal.SIGHUP, signal.SIGTERM])
def test_a_hangup_ends_the_study_and_leaves_nothing(tmp_path, seed, first_condition,
                                                    signal_number):
    assert study.plan_rounds(list(study.SMOKE_CONDITIONS), 1, seed)[0][1] == first_condition
    state, temporary = tmp_path / "state", tmp_path / "tmp"
    state.mkdir()
    temporary.mkdir()
    fake = tmp_path / "fake"
    fake.write_text(FAKE_PROGRAM)
    fake.chmod(0o755)
    thp_file = tmp_path / "thp"
    thp_file.write_text("madvise\n")
    # Two calls try the solver and --jobs, two make the first (quiet) cell:
    # the fifth is the first program of the cell with the condition applied.
    process = subprocess.Popen(
        [sys.executable, "-c", RUN_WITH_FAKE_THP, str(SCRIPT), str(thp_file), "run",
         str(tmp_path / "out.jsonl"), "--smoke", "--seed", str(seed), "--solvers",
         "clp-dual", "--talvorin", str(fake), "--solve", str(fake)],
        stderr=subprocess.PIPE, text=True,
        env={**os.environ, "STATE": str(state), "BLOCK_AT": "5", "TMPDIR": str(temporary)})
    try:
        deadline = time.monotonic() + 60
        while not (state / "blocked").exists() and process.poll() is None:
            assert time.monotonic() < deadline, "the study never reached its second cell"
            time.sleep(0.1)
        time.sleep(0.2)
        blocked = int((state / "blocked").read_text())
        if first_condition == "spin":
            assert processes_under(temporary), "no co-runner was running"
        else:
            assert thp_file.read_text() == "never"
        process.send_signal(signal_number)
        _, stderr = process.communicate(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert (process.returncode, stderr.splitlines()[-1]) == (1, "validation-study: stopped")
    assert thp_file.read_text().strip() == "madvise"
    header = json.loads((tmp_path / "out.jsonl").read_text().splitlines()[0])
    assert (header["solvers"], header["interior"]) == ([["clp", "dual"]], [])
    assert not Path(f"/proc/{blocked}").exists()
    assert processes_under(temporary) == []
    assert list(temporary.iterdir()) == []


def aligned_run(seed, started, scores, level=0.0, elasticity=0.6, noise=()):
    """One time-aligned run's records: score runs with the given composites
    and, between each two, a block whose two solves' speed is the mean
    composite of its neighbours to the elasticity (times e^noise)."""
    header = {"kind": "study", "design": "aligned", "smoke": False, "seed": seed,
              "started_unix": started}
    records = []
    for index, score in enumerate(scores):
        if index:
            log_score = (math.log(scores[index - 1]) + math.log(score)) / 2
            extra = noise[index - 1] if noise else 0.0
            solves = []
            for name, base, nonzeros in (("25fv47", 0.2, 10400), ("osa-30", 1.0, 600138)):
                speed = math.exp(elasticity * log_score + level + extra) / base
                solves.append({"solver": "clp", "method": "dual", "instance": name,
                               "wall_s": base, "cpu_s": base, "share": 1.0, "steal": 0.01,
                               "load_1min": 1.0,
                               "line": {"instances": [{"best_s": 1 / speed, "outcome": "ok",
                                                       "nonzeros": nonzeros}]}})
            records.append({"kind": "block", "index": index, "solves": solves})
        records.append({"kind": "score", "index": index, "share": 1.0, "steal": 0.02,
                        "load_1min": 0.9, "line": json.loads(line(score=float(score)))})
    return header, records


WANDER = [50, 60, 45, 70, 80, 65, 55, 75, 90, 85, 40, 95, 60]


def test_aligned_primary_finds_the_elasticity_across_runs_of_different_levels():
    # The second run's solves are all 30 % faster at the same score: the run's
    # fixed effect absorbs that.
    runs = [aligned_run(1, 0, WANDER), aligned_run(2, 3 * 3600, WANDER[::-1], level=0.3)]
    primary = study.aligned_primary(runs)
    assert primary["cells"] == 24
    for key in ("elasticity", "low", "high", "hac_low", "hac_high", "reverse_bound"):
        assert primary[key] == pytest.approx(0.6), key
    assert study.stopping_met(runs, primary)
    text = study.aligned_summary(runs)
    assert "| 0.60 | 0.60 [0.60, 0.60] | 0.60 [0.60, 0.60] | 0.60 |" in text
    # The ladder lists each instance, smallest first.
    assert text.index("| 25fv47 | 10400 | 24 | 0.60 [0.60, 0.60] |") < \
        text.index("| osa-30 | 600138 | 24 | 0.60 [0.60, 0.60] |")


@pytest.mark.parametrize("tiny_cpu_s, long_cpu_s, share_ok", [
    (0.02, 5.0, True),    # a 25 ms solve's own 0.8 is its start-up, not a rival
    (0.025, 4.5, False),  # something took a tenth of the processor for the block
])
def test_aligned_share_check_takes_the_block_together(tmp_path, tiny_cpu_s, long_cpu_s,
                                                      share_ok):
    header, records = aligned_run(1, 0, WANDER[:3])
    block = records[1]
    block["solves"][0].update(wall_s=0.025, cpu_s=tiny_cpu_s, share=tiny_cpu_s / 0.025)
    block["solves"][1].update(wall_s=5.0, cpu_s=long_cpu_s, share=long_cpu_s / 5.0)
    assert [c["share_ok"] for c in study.aligned_cells(header, records)] == [share_ok, True]
    # Counted and reported, and no reason by itself to withhold the study.
    text = study.aligned_summary([(header, records)])
    assert text.startswith(f"2 cells in 1 run (seeds 1); {int(not share_ok)} in which a score "
                           "run, or the block's solves taken together, had below 0.95 of a "
                           "processor; steal per cell: median 2.0 %, highest 2.0 %; load "
                           "average (1 min) per cell: median 1.00, highest 1.00.")
    primary = study.aligned_primary([(header, records)])
    assert not any("processor" in p for p in study.aligned_problems([(header, records)], primary))


@pytest.mark.parametrize("starts, half_width, cells, met", [
    ((0, 3 * 3600), 0.09, 100, True),
    ((0, 3 * 3600), 0.11, 100, False),
    ((0, 600), 0.05, 100, False),          # two runs, not hours apart
    ((0,), 0.05, 100, False),              # one run
    ((0,), 0.5, 250, True),                # the most cells
])
def test_stopping_rule(starts, half_width, cells, met):
    runs: "list[tuple[dict, list]]" = [({"started_unix": s}, []) for s in starts]
    assert study.stopping_met(runs, {"half_width": half_width, "cells": cells}) is met


def test_aligned_refuses_to_publish_before_the_rule_is_met(tmp_path):
    noise = [0.05 * ((7 * i) % 5 - 2) for i in range(12)]
    header, records = aligned_run(1, 0, WANDER, noise=noise)
    write(tmp_path / "run1.jsonl", header, records)
    done = summarise(tmp_path / "run1.jsonl")
    assert (done.returncode, done.stdout) == (1, "")
    assert "not publishable: the stopping rule is not met" in done.stderr
    draft = summarise(tmp_path / "run1.jsonl", "--draft")
    assert draft.returncode == 0, draft.stderr
    assert "12 cells in 1 run (seeds 1)" in draft.stdout


@pytest.mark.parametrize("rho, n, expected", [
    # atanh(0.5) = 0.5493; half-width 1.96 * sqrt(1.125 / 47) = 0.3032.
    (0.5, 50, (math.tanh(0.5493 - 0.3032), math.tanh(0.5493 + 0.3032))),
])
def test_bonett_wright_interval(rho, n, expected):
    assert study.bonett_wright(rho, n, 1.959964) == pytest.approx(expected, abs=1e-3)
    assert math.isnan(study.bonett_wright(rho, 3, 1.959964)[0])


def test_effective_n_falls_with_shared_autocorrelation():
    trend = [float(i) for i in range(20)]
    alternating = [float(i % 2) for i in range(20)]
    assert study.effective_n(trend, trend, [0] * 20) < 5
    # Opposite lag-1 autocorrelations do not shrink it.
    assert study.effective_n(trend, alternating, [0] * 20) > 20


def test_a_block_fits_its_time_and_holds_one_solve_at_least():
    import random
    pairs = [("clp", "dual", p) for p in "abcd"]
    seconds = dict(zip(pairs, (4.0, 4.0, 4.0, 12.0)))
    for seed in range(20):
        block = study.pack_block(pairs, seconds, random.Random(seed), 10.0)
        assert len(set(block)) == len(block)
        assert block == [pairs[3]] or (sum(seconds[p] for p in block) <= 10 and
                                       len(block) == 2)


def test_steal_share_from_two_readings():
    assert study.steal_share((10, 1000), (30, 1400)) == 0.05
    assert study.steal_share(None, (30, 1400)) is None
    assert study.steal_share((10, 1000), (10, 1000)) is None


def fake_solve(folder, listing=LISTING, failing="glpk"):
    """A talvorin-solve that lists listing and fails any solve of the
    solver failing, as one built without it does."""
    solve = folder / "solve"
    solve.write_text(answers_listing(listing) + f"""case " $* " in *" {failing} "*)
  echo 'talvorin-solve: this talvorin-solve was built without it' >&2; exit 1;;
esac
echo '{{"instances": []}}'
""")
    solve.chmod(0o755)
    return str(solve)


NOT_ASKED = "not asked for (--solvers)"
WITHOUT = "talvorin-solve: this talvorin-solve was built without it"


@pytest.mark.parametrize("wanted, design, usable, left_out, interior", [
    # Every method but GLPK's interior point, whose solves fail here.
    (None, "run", ["clp-dual", "clp-primal", "clp-barrier"],
     {"glpk simplex": WITHOUT, "glpk interior": NOT_ASKED}, [["clp", "barrier"]]),
    # Each solver's default method.
    (None, "aligned", ["clp-dual"],
     {"clp primal": NOT_ASKED, "clp barrier": NOT_ASKED, "glpk simplex": WITHOUT,
      "glpk interior": NOT_ASKED}, []),
    ("glpk-interior,clp-primal", "run", ["clp-primal"],
     {"clp dual": NOT_ASKED, "clp barrier": NOT_ASKED, "glpk simplex": NOT_ASKED,
      "glpk interior": WITHOUT}, []),
])
def test_solvers_and_their_kinds_come_from_the_programs_listing(tmp_path, wanted, design,
                                                                  usable, left_out, interior):
    solvers, reasons, interior_found = study.usable_solvers(fake_solve(tmp_path), wanted, design)
    assert [f"{s}-{m}" for s, m, _ in solvers] == usable
    assert all(o == ("--solver", s, "--method", m) for s, m, o in solvers)
    assert reasons == left_out
    assert interior_found == interior


@pytest.mark.parametrize("listing, wanted, message", [
    (LISTING, "clp-dual,clp-simplex", "no solver clp-simplex; the solvers are clp-dual, "
     "clp-primal, clp-barrier, glpk-simplex, glpk-interior"),
    ('{"name":"clp"}\n', None, "SOLVE --list-solvers wrote a line that is no solver: "
     "'{\"name\":\"clp\"}'"),
    ('{"name":"clp","methods":[{"name":"dual","interior_point":"no"}]}\n', None,
     "SOLVE --list-solvers wrote a line that is no solver: "
     "'{\"name\":\"clp\",\"methods\":[{\"name\":\"dual\",\"interior_point\":\"no\"}]}'"),
    ("", None, "SOLVE --list-solvers listed no solver"),
])
def test_a_listing_it_cannot_use_ends_the_study_with_its_reason(tmp_path, listing, wanted,
                                                                 message):
    solve = fake_solve(tmp_path, listing)
    with pytest.raises(study.StudyError) as raised:
        study.usable_solvers(solve, wanted, "run")
    assert str(raised.value) == message.replace("SOLVE", solve)


def test_a_program_without_the_listing_ends_the_study_with_its_reason(tmp_path):
    old = tmp_path / "old"
    old.write_text("#!/bin/sh\necho \"talvorin-solve: unknown option $1 (see --help)\" >&2\n"
                   "exit 1\n")
    old.chmod(0o755)
    for solve, message in ((old, f"{old} --list-solvers failed: talvorin-solve: unknown option "
                                 "--list-solvers (see --help)"),
                           (tmp_path / "none", f"cannot run {tmp_path / 'none'}: No such file "
                                               "or directory")):
        with pytest.raises(study.StudyError) as raised:
            study.usable_solvers(str(solve), None, "run")
        assert str(raised.value) == message


# The group table's columns: cache-resident, memory-resident, simplex,
# interior point.
INTERIOR_ROW = "| bandwidth | +50 [+50, +50] | +22 [-5, +57] | - | +35 [+20, +53] |"
SIMPLEX_ROW = "| bandwidth | +50 [+50, +50] | +22 [-5, +57] | +35 [+20, +53] | - |"


@pytest.mark.parametrize("header, row", [
    (dict(HEADER, interior=[["clp", "dual"]]), INTERIOR_ROW),
    (dict(HEADER, interior=[]), SIMPLEX_ROW),
    # Written before the header named them: by the methods' names, barrier
    # and interior (the published records are such).
    (HEADER, SIMPLEX_ROW),
    (dict(HEADER, solvers=[["clp", "barrier"]]), INTERIOR_ROW),
])
def test_groups_take_the_interior_point_solvers_the_header_records(tmp_path, header, row):
    cells = rounds()
    for c in cells:
        c["solves"][0]["method"] = header["solvers"][0][1]
    write(tmp_path / "study.jsonl", header, cells)
    done = summarise(tmp_path / "study.jsonl")
    assert done.returncode == 0, done.stderr
    assert row in done.stdout.splitlines()


def test_aligned_smoke_run_alternates_score_runs_and_a_block(tmp_path):
    talvorin, solve = tmp_path / "talvorin", tmp_path / "solve"
    talvorin.write_text(f"#!/bin/sh\necho '{line()}'\n")
    solve.write_text(answers_listing() + "echo '{\"instances\": [{\"best_s\": 0.1, \"outcome\": "
                     "\"ok\", \"nonzeros\": 100}]}'\n")
    for program in (talvorin, solve):
        program.chmod(0o755)
    out = tmp_path / "aligned.jsonl"
    done = subprocess.run([sys.executable, str(SCRIPT), "aligned", str(out), "--smoke",
                           "--seed", "3", "--talvorin", str(talvorin), "--solve", str(solve),
                           "--solvers", "clp-dual", "--instances", "afiro,sc50a"],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    records = [json.loads(text) for text in out.read_text().splitlines()]
    assert [r["kind"] for r in records] == ["study", "score", "block", "score"]
    assert (records[0]["design"], records[0]["seed"], records[0]["score_run"]) == \
        ("aligned", 3, "pinned")
    assert {s["instance"] for s in records[2]["solves"]} <= {"afiro", "sc50a"}
    for record in records[1:]:
        for program in record.get("solves", [record]):
            assert program["started"] > 0 and "load_1min" in program and "steal" in program


def test_kernel_pairs_pair_each_pulse_with_the_solve_after_it(tmp_path):
    """A stand-in for kernel_pulse whose simplex speed doubles each pulse
    and a solve that answers 0.1 s: the records pair them in order, and the
    summary finds no association with a solve that never changes."""
    pulse, solve = tmp_path / "pulse", tmp_path / "solve"
    pulse.write_text("#!/bin/sh\nn=1\nwhile read -r _; do\n"
                     "  echo \"{\\\"kernel\\\": \\\"simplex\\\", \\\"per_s\\\": $n}\"\n"
                     "  echo '{\"kernel\": \"gather_8mb\", \"per_s\": 5}'\n  n=$((n * 2))\ndone\n")
    solve.write_text("#!/bin/sh\necho '{\"instances\": [{\"best_s\": 0.1}]}'\n")
    for program in (pulse, solve):
        program.chmod(0o755)
    out = tmp_path / "kernels.jsonl"
    done = subprocess.run([sys.executable, str(SCRIPT), "kernels", str(out), "--pairs", "3",
                           "--kernels", str(pulse), "--solve", str(solve)],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    records = [json.loads(text) for text in out.read_text().splitlines()]
    assert [r["kind"] for r in records] == ["study"] + ["kernel_pair"] * 3
    assert [r["kernels"][0]["per_s"] for r in records[1:]] == [1, 2, 4]
    text = study.kernel_summary(records[1:])
    assert text.startswith("3 pairs")
    assert "| simplex | - | 0.00 | 65.5 | 0.0 |" in text
