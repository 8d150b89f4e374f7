#!/usr/bin/env python3
"""Measures how much the composite score moves from run to run on this machine.

Runs `talvorin --json` in ROUNDS rounds, each of SINGLE/ROUNDS single runs
(three in a row, for the mean below), one with --runs=3 and one with
--runs=5, so that the three kinds take turns through one sitting of a machine
whose speed moves; prints the
scores, their spread and coefficient of variation, the tiers seen and how
many invocations printed a busy note, with the load average before and after;
then the coefficient of variation of the mean of 3 consecutive single runs,
which is what running three times and averaging buys. Usage: tools/repeatability.py [binary] [SINGLE] [ROUNDS]
"""
import json
import os
import statistics
import subprocess
import sys


def run(binary, runs):
    done = subprocess.run([binary, "--json", f"--runs={runs}"], check=True,
                          capture_output=True, text=True)
    record = json.loads(done.stdout)
    record["busy"] = "talvorin: note: the machine was busy" in done.stderr
    return record


def cv(values):
    """The coefficient of variation in %, sample standard deviation over mean."""
    return 100 * statistics.stdev(values) / statistics.fmean(values) if len(values) > 1 else 0.0


def describe(label, records):
    scores = [r["score"] for r in records]
    tiers = "".join(r["tier"] for r in records)
    spread = max(scores) - min(scores)
    median = statistics.median(scores)
    print(f"{label}: n={len(scores)} median {median:.1f} min {min(scores):.1f} "
          f"max {max(scores):.1f} spread {spread:.1f} ({100 * spread / median:.0f} % of median) "
          f"sd {statistics.pstdev(scores):.1f} CV {cv(scores):.1f} % tiers {tiers} "
          f"busy notes {sum(r['busy'] for r in records)}")
    print("  scores (* with a busy note): " +
          " ".join(f"{r['score']:.1f}{'*' if r['busy'] else ''}" for r in records))
    if records[0]["runs"] > 1:
        ranges = [r["score_max"] - r["score_min"] for r in records]
        print("  Range widths inside each invocation: " + " ".join(f"{w:.1f}" for w in ranges))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/talvorin"
    single = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    print(f"load average before: {os.getloadavg()}")
    singles, threes, fives = [], [], []
    for _ in range(rounds):
        singles += [run(binary, 1) for _ in range(single // rounds)]
        threes.append(run(binary, 3))
        fives.append(run(binary, 5))
    describe("--runs=1", singles)
    scores = [r["score"] for r in singles]
    means = [statistics.fmean(scores[i:i + 3]) for i in range(0, len(scores) - 2, 3)]
    if len(means) > 1:
        print(f"mean of 3 consecutive single runs: n={len(means)} CV {cv(means):.1f} %")
    describe("--runs=3", threes)
    describe("--runs=5", fives)
    print(f"load average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
