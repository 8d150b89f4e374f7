"""What the tests share: JSON lines made from a base result, those lines
parsed as the program parses them, and a way to run the program as users do."""

import json
import os
import random
import subprocess
from pathlib import Path

import pytest

from talvorin_report.results import parse_results, tier_for_score

SOURCE_DIR = Path(__file__).resolve().parents[2]
PROGRAM = SOURCE_DIR / "src" / "report_tool" / "talvorin-report"
FLEET = Path(__file__).resolve().parent / "fleet.jsonl"
# One record of each kind, which test_records.py holds to what the programs
# write: a line of `talvorin --json` and of `talvorin-solve --json`, from a
# two-core virtual machine, and a line of a fleet's history as the recipes
# write it.
RECORDS = SOURCE_DIR / "tests" / "support" / "records"


def record(kind):
    """The record of a kind, talvorin, talvorin-solve or history, as a dict."""
    return json.loads((RECORDS / f"{kind}.jsonl").read_text(encoding="utf-8"))


# The members a talvorin line ends with since it says what disturbed it. The
# tests' lines leave them out, as lines written before them did, so that a
# test's notes decide whether a line was disturbed; a test of the newer form
# gives disturbed itself.
NEWER_MEMBERS = ("disturbed", "format_version")
BASE = {k: v for k, v in record("talvorin").items() if k not in NEWER_MEMBERS}
SOLVE_BASE = record("talvorin-solve")


def line(**changes):
    """One JSON line: BASE with the given members changed, added, or removed
    (a value of None removes the member). A score given without a tier
    brings its own tier, so that only tests of the tier see a mismatch."""
    if isinstance(changes.get("score"), float) and "tier" not in changes:
        changes["tier"] = tier_for_score(changes["score"])
    obj = {**BASE, **changes}
    return json.dumps({k: v for k, v in obj.items() if v is not None}, ensure_ascii=False)


def write_lines(path, *lines):
    path.write_text("".join(text + "\n" for text in lines), encoding="utf-8")
    return str(path)


def run(*args, env=None, cwd=None):
    """The program run as a user runs it; returns the finished process."""
    return subprocess.run([str(PROGRAM), *map(str, args)], capture_output=True, text=True,
                          env={**os.environ, **(env or {})}, cwd=cwd, check=False)


def results(*lines, need_host=False):
    """The lines parsed as the program parses a file; a line it would warn
    about fails the test."""
    data = "".join(text + "\n" for text in lines).encode()
    return parse_results("x", data, lambda message: pytest.fail(message), need_host)


# Models of a made-up fleet: (cpu, logical_cpus, mem_gb, simplex, gather and
# bandwidth scores), and how many of every 100 hosts are of each.
MODELS = [
    (("AMD EPYC 9334 32-Core Processor", 64, 377.6, 232.0, 54.0, 410.0), 40),
    (("Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz", 128, 503.5, 151.0, 40.0, 294.0), 25),
    (("Intel(R) Xeon(R) E-2388G CPU @ 3.20GHz", 16, 62.6, 281.0, 75.0, 80.0), 15),
    (("AMD EPYC 7763 64-Core Processor", 128, 1007.7, 205.0, 47.0, 330.0), 10),
    (("Intel(R) Xeon(R) Platinum 8480+", 112, 1007.6, 240.0, 52.0, 520.0), 7),
    (("AMD Ryzen 9 7950X 16-Core Processor", 32, 124.9, 330.0, 90.0, 70.0), 3),
]


def made_up_fleet(count, seed=1):
    """count JSON lines of a fleet, the same for the same count: hosts of
    six models with a few percent of noise, MemTotal a little different from
    host to host, and about one host in 25 slow in one figure."""
    chance = random.Random(seed)
    lines = []
    for number in range(count):
        (cpu, cpus, mem, simplex, gather, stream), _ = chance.choices(
            MODELS, weights=[w for _, w in MODELS])[0]
        figures = [value * chance.gauss(1, 0.02) for value in (simplex, gather, stream)]
        if chance.random() < 0.04:
            figures[chance.randrange(3)] *= chance.uniform(0.4, 0.7)
        simplex, gather, stream = (round(v, 1) for v in figures)
        score = round((simplex * gather * stream) ** (1 / 3) * 0.8, 1)
        lines.append(line(host=f"rack{number // 40:02d}-node{number % 40:02d}", cpu=cpu,
                          logical_cpus=cpus, mem_gb=round(mem + chance.choice((-0.1, 0, 0.1)), 1),
                          is_vm=False, score=score, score_min=score, score_max=score,
                          simplex_score=simplex, gather_score=gather, stream_score=stream))
    return lines
