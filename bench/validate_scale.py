#!/usr/bin/python3
"""How much memory and processor time `talvorin-report validate` takes as the
fleet grows: made-up fleets of 1,000 to 100,000 hosts, each with a talvorin
line and a talvorin-solve line over the default suite's 14 instances, in one
configuration per ten hosts (the bootstrap resamples configurations, so more
of them cost more) or with --configurations, in as many as asked. Each run is a fresh process;
its time is the processor time it used, its peak memory the kernel's maximum
resident set size.

    bench/validate_scale.py [--sizes 1000,10000,100000] [--configurations N] [--html]

Prints a table: hosts, configurations, megabytes of the two inputs, seconds
and peak MB."""

import argparse
import json
import os
import random
import sys
import tempfile

from report_scale import measure, tier_for_score

# As many as talvorin-solve's default suite: the solve lines are the larger input.
INSTANCES = ("afiro", "sc50a", "adlittle", "blend", "israel", "scfxm1", "bandm", "ship04s",
             "25fv47", "degen3", "maros-r7", "pilot87", "d2q06c", "dfl001")


def write_fleet(folder, count, configurations):
    """SCORES and SOLVES of count hosts; the solver's time falls with the
    simplex sub-score, give or take a few percent."""
    chance = random.Random(count)
    scores = os.path.join(folder, "scores.jsonl")
    solves = os.path.join(folder, "solves.jsonl")
    with open(scores, "w", encoding="utf-8") as score_out, \
            open(solves, "w", encoding="utf-8") as solve_out:
        for number in range(count):
            model = number % configurations
            cpu, cpus = f"Made-up Processor model {model}", 2 + 2 * (model % 32)
            speed = 1 + model / configurations
            simplex, gather, stream = (round(v * speed * chance.gauss(1, 0.02), 1)
                                       for v in (150.0, 50.0, 300.0))
            score = round((simplex * gather * stream) ** (1 / 3) * 0.8, 1)
            host = f"host{number:07d}"
            score_out.write(json.dumps({
                "host": host, "cpu": cpu, "logical_cpus": cpus, "mem_gb": 64.0,
                "is_vm": False, "score": score, "tier": tier_for_score(score), "runs": 1,
                "score_min": score, "score_max": score, "simplex_kips": simplex * 5,
                "simplex_score": simplex, "gather_8mb_mlups": gather * 0.6,
                "gather_8mb_ns": round(1000 / gather, 1), "gather_score": gather,
                "stream_mt_gbs": stream / 2, "stream_best_threads": cpus, "stream_1t_gbs": 30.0,
                "stream_score": stream, "l2_ns": 4.4, "dram_ns": 110.0}) + "\n")
            seconds = round(30 / simplex * chance.gauss(1, 0.03), 6)
            solve_out.write(json.dumps({
                "cpu": cpu, "logical_cpus": cpus, "mem_gb": 64.0, "is_vm": False,
                "solver": "CLP", "solver_version": "1.17.6", "command": None, "repeat": 3,
                "instances": [{"name": name, "rows": 100, "columns": 100, "nonzeros": 1000,
                               "iterations": 100 + i, "best_s": seconds,
                               "iterations_per_s": 1000.0, "objective": 1.0, "expected": 1.0,
                               "check": "ok"} for i, name in enumerate(INSTANCES)],
                "geomean_s": seconds, "host": host}) + "\n")
    return scores, solves


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--configurations", type=int,
                        help="configurations in every fleet (default: a tenth of its hosts)")
    parser.add_argument("--html", action="store_true", help="also write the page")
    args = parser.parse_args()
    print(f"{'hosts':>7} {'configs':>7} {'input MB':>9} {'seconds':>8} {'peak MB':>8}")
    with tempfile.TemporaryDirectory() as folder:
        for count in (int(size) for size in args.sizes.split(",")):
            configurations = args.configurations or max(1, count // 10)
            scores, solves = write_fleet(folder, count, configurations)
            page = ["--html", os.path.join(folder, "v.html")] if args.html else []
            seconds, peak = measure(["validate", *page, scores, solves])
            size = (os.path.getsize(scores) + os.path.getsize(solves)) / 1e6
            print(f"{count:>7} {configurations:>7} {size:>9.1f} {seconds:>8.2f} {peak:>8.0f}",
                  flush=True)


if __name__ == "__main__":
    sys.exit(main())
