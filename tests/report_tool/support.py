"""What the tests share: JSON lines made from a base result, those lines
parsed as the program parses them, and a way to run the program as users do."""

import json
import os
import subprocess
from pathlib import Path

import pytest

from talvorin_report.results import parse_results, tier_for_score

SOURCE_DIR = Path(__file__).resolve().parents[2]
PROGRAM = SOURCE_DIR / "src" / "report_tool" / "talvorin-report"
FLEET = Path(__file__).resolve().parent / "fleet.jsonl"

# A result as `talvorin --json` writes it, from a two-core virtual machine.
BASE = {
    "cpu": "Oxide Virtual Turin-like Processor", "logical_cpus": 2, "mem_gb": 23.5,
    "is_vm": True, "score": 100.0, "tier": "B", "runs": 1, "score_min": 100.0,
    "score_max": 100.0, "simplex_kips": 500.0, "simplex_score": 100.0,
    "gather_8mb_mlups": 60.0, "gather_8mb_ns": 16.7, "gather_score": 100.0,
    "stream_mt_gbs": 50.0, "stream_best_threads": 2, "stream_1t_gbs": 30.0,
    "stream_score": 100.0, "l2_ns": 4.4, "dram_ns": 200.0,
}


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


def run(*args, env=None):
    """The program run as a user runs it; returns the finished process."""
    return subprocess.run([str(PROGRAM), *map(str, args)], capture_output=True, text=True,
                          env={**os.environ, **(env or {})}, check=False)


def results(*lines, need_host=False):
    """The lines parsed as the program parses a file; a line it would warn
    about fails the test."""
    data = "".join(text + "\n" for text in lines).encode()
    return parse_results("x", data, lambda message: pytest.fail(message), need_host)
