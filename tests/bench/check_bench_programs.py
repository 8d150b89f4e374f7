#!/usr/bin/env python3
"""Quick checks of the bench programs that bench/compare.py relies on, run by
CTest in the bench build:

  check_bench_programs.py simplex-plain PROGRAM ITERATIONS CHECKSUM
      the plain C simplex does the product's work: after ITERATIONS timed
      iterations it prints the product's recorded CHECKSUM
  check_bench_programs.py run-cost PROGRAM
      run_cost, at a hundredth of a run, exits 0 and prints its table of
      pieces as one JSON object; malformed arguments fail with a usage line
"""

import json
import math
import subprocess
import sys
from typing import Callable


def fail(message):
    sys.exit("check_bench_programs: " + message)


def run(args):
    return subprocess.run(args, capture_output=True, text=True, timeout=120)


def check_simplex_plain(program, iterations, checksum):
    result = run([program, iterations])
    if result.returncode != 0:
        fail(f"{program} exited {result.returncode}: {result.stderr.strip()}")
    # "kips checksum", the checksum printed with 17 significant digits.
    fields = result.stdout.split()
    if len(fields) != 2 or result.stdout != f"{fields[0]} {fields[1]}\n":
        fail(f"{program} printed {result.stdout!r}, expected one line 'kips checksum'")
    if fields[1] != checksum:
        fail(f"the plain C simplex checksum is {fields[1]}, the product's is {checksum}")


def reject_constant(name):
    raise ValueError(f"{name} is not JSON")


def check_run_cost(program):
    for bad in (["--divide-by", "0"], ["--divide-by", "x"], ["--divide-by", "3x"],
                ["--divide-by"], ["100"], ["--divide-by", "-1"]):
        result = run([program, *bad])
        if result.returncode != 2 or result.stdout or not result.stderr.startswith("usage: "):
            fail(f"{program} {' '.join(bad)}: exit {result.returncode}, stdout "
                 f"{result.stdout!r}, stderr {result.stderr!r}; expected a usage line and exit 2")

    result = run([program, "--divide-by", "100"])
    if result.returncode != 0:
        fail(f"{program} exited {result.returncode}: {result.stderr.strip()}")
    if result.stdout.count("\n") != 1 or not result.stdout.endswith("\n"):
        fail(f"{program} printed more or less than one line: {result.stdout!r}")
    try:
        cost = json.loads(result.stdout, parse_constant=reject_constant)
    except ValueError as error:
        fail(f"{program} printed no valid JSON ({error}): {result.stdout!r}")
    if sorted(cost) != ["pieces", "simplex_checksum", "total_seconds"]:
        fail(f"{program}'s object has the members {sorted(cost)}")
    pieces = cost["pieces"]
    kinds = {"timed", "warmup", "first_touch", "setup", "included"}
    for piece in pieces:
        if (sorted(piece) != ["kernel", "kind", "piece", "seconds"] or piece["kind"] not in kinds
                or not isinstance(piece["seconds"], float) or piece["seconds"] < 0):
            fail(f"{program} printed a malformed piece: {piece}")
    # What compare.py adds up: every kind of piece, from every kernel of a run.
    missing = kinds - {piece["kind"] for piece in pieces}
    if missing:
        fail(f"{program} printed no piece of kind {sorted(missing)}")
    kernels = {piece["kernel"].split()[0] for piece in pieces}
    if kernels != {"process", "latency", "stream", "simplex"}:
        fail(f"{program} timed the kernels {sorted(kernels)}")
    timed = sum(piece["seconds"] for piece in pieces if piece["kind"] != "included")
    if not 0 < timed <= cost["total_seconds"] * 1.01 + 1e-3:
        fail(f"{program}'s pieces add up to {timed} s of {cost['total_seconds']} s in all")
    if not math.isfinite(cost["simplex_checksum"]) or cost["simplex_checksum"] <= 0:
        fail(f"{program}'s simplex checksum is {cost['simplex_checksum']}")


if __name__ == "__main__":
    checks: dict[str, Callable[..., None]] = {"simplex-plain": check_simplex_plain, "run-cost": check_run_cost}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    checks[sys.argv[1]](*sys.argv[2:])
