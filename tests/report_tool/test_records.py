"""The tests' one record of each kind against what the programs write, so that
a member added to a program fails here until the record has it too."""

import json
import os
import subprocess
from pathlib import Path

import pytest

from support import RECORDS, SOURCE_DIR, record, results
from talvorin_report.noise import disturbances
from talvorin_report.solve_lines import parse_solves

# Set by CTest: the build whose programs write the lines.
BUILD_DIR = Path(os.environ.get("TALVORIN_BUILD_DIR", "/nonexistent"))
needs_ctest = pytest.mark.skipif(not os.environ.get("TALVORIN_BUILD_DIR"),
                                 reason="run from CTest, which names the build")
# The members the recipes add around talvorin's line.
RECIPE_FIRST, RECIPE_LAST = ["host"], ["notes", "version", "time"]


def product_members():
    """talvorin's JSON members, in order, from the product's own table."""
    printer = BUILD_DIR / "tests" / "report" / "print_constants"
    out = subprocess.run([printer], check=True, capture_output=True, text=True).stdout
    return [member["name"] for member in json.loads(out)["json_members"]]


def test_every_record_is_one_json_line():
    for path in RECORDS.glob("*.jsonl"):
        lines = path.read_text(encoding="utf-8").splitlines()
        assert len(lines) == 1, path.name
        json.loads(lines[0])


@needs_ctest
def test_the_talvorin_and_history_records_have_the_products_members():
    members = product_members()
    assert list(record("talvorin")) == members
    assert list(record("history")) == RECIPE_FIRST + members + RECIPE_LAST
    # talvorin-report reads both without a warning (results() fails on one).
    results(json.dumps(record("talvorin")))
    results(json.dumps(record("history")), need_host=True)


def afiro_solve_line():
    """The line the built talvorin-solve writes for afiro."""
    program = BUILD_DIR / "talvorin-solve"
    if not program.exists():
        pytest.skip("talvorin-solve was not built, as CMake found no CLP")
    done = subprocess.run(
        [program, "--json", "--repeat=1", SOURCE_DIR / "src" / "solve" / "netlib" / "afiro.mps.gz"],
        capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@needs_ctest
def test_the_solve_record_has_the_members_talvorin_solve_writes():
    written, kept = afiro_solve_line(), record("talvorin-solve")
    assert list(kept) == list(written)
    assert [list(i) for i in kept["instances"]] == [list(i) for i in written["instances"]]


@needs_ctest
def test_real_lines_of_both_programs_keep_their_disturbances_through_the_readers():
    """The contract between the programs and talvorin-report: a line as the
    built program writes it, read by the Python reader, is disturbed exactly
    as the program says. talvorin runs on one processor of several, so its
    line has at least the affinity kind."""
    pinned = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
              if len(os.sched_getaffinity(0)) > 1 else None)
    done = subprocess.run([BUILD_DIR / "talvorin", "--json"], capture_output=True, text=True,
                          check=False, preexec_fn=pinned)
    assert done.returncode == 0, done.stderr
    written = json.loads(done.stdout)
    if len(os.sched_getaffinity(0)) > 1:
        assert "affinity" in written["disturbed"]
    [result] = results(done.stdout.strip())
    assert disturbances(result) == written["disturbed"]

    # As the recipes keep it: the host first.
    line = json.dumps({"host": "node1", **afiro_solve_line()})
    [solve] = parse_solves("x", (line + "\n").encode(), pytest.fail)
    assert solve.disturbed == bool(json.loads(line)["disturbed"])
