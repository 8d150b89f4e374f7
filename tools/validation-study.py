#!/usr/bin/python3
"""Reruns the study of docs/validation.md: does talvorin's score move as CLP's
solve times move when this one machine is made slower in different ways?

Under each condition in turn it runs `talvorin --json --runs=3`, then
`talvorin-solve --json` on a set of netlib instances, and records both lines
with the load average before each. A round runs every condition once; each
round starts one condition later than the one before, so that background load
falls on all conditions alike. The conditions:

  quiet       nothing added
  bandwidth   a memory-bandwidth co-runner (array copies of 256 MiB) pinned
              to the last processor
  cache       a cache co-runner (random reads over a last-level-cache-sized
              array) pinned to the last processor
  thp-never   transparent huge pages off      } where
  thp-always  transparent huge pages always   } /sys/kernel/mm/transparent_hugepage/enabled
                                                can be written; restored after
  quota       a CPU quota of half a processor, in a cgroup made as a child of
              this script's own (/proc/self/cgroup) and removed after

Usage:
  tools/validation-study.py run OUT.jsonl [--rounds N] [--talvorin P] [--solve P]
                                          [--repeat N] [--instances a,b,...]
  tools/validation-study.py summarise OUT.jsonl

`run` needs root for the THP and quota conditions (it leaves out those it
cannot set, saying why) and Python's numpy for the co-runners; `summarise`
prints the tables of docs/validation.md from the records, with SciPy's ranks
as talvorin-report validate uses them.
"""

import argparse
import contextlib
import json
import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
# The report tool's rank correlation, so that the study and `validate` rank alike.
sys.path.insert(0, str(SOURCE / "src" / "report_tool"))
from talvorin_report.validate import rank_correlation  # noqa: E402
THP = Path("/sys/kernel/mm/transparent_hugepage/enabled")
# Mid-sized suite instances: big enough that a solve takes from tens of
# milliseconds to seconds, small enough for several rounds in half an hour.
DEFAULT_INSTANCES = "scfxm1,ship04s,25fv47,degen3,maros-r7"
CONDITIONS = ("quiet", "bandwidth", "cache", "thp-never", "thp-always", "quota")
SCORES = (("score", "composite"), ("simplex_score", "simplex"), ("gather_score", "gather"),
          ("stream_score", "bandwidth"))

BANDWIDTH_CORUNNER = """
import numpy
a = numpy.ones(32 << 20)  # 256 MiB of float64, far beyond any cache
b = numpy.empty_like(a)
while True:
    numpy.copyto(b, a)
"""
CACHE_CORUNNER = """
import sys, numpy
n = int(sys.argv[1]) // 8
a = numpy.ones(n)
walk = numpy.random.default_rng(1).permutation(n)
while True:
    a.take(walk).sum()
"""


def say(text):
    print(f"validation-study: {text}", file=sys.stderr, flush=True)


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return float(f.read().split()[0])


def last_level_cache_bytes():
    """The largest cache the system describes. A virtual machine may describe
    an impossible one (this study's reports 508 MiB); above 128 MiB, 32 MiB,
    one chiplet's L3 on current server processors, is taken instead."""
    sizes = []
    for index in Path("/sys/devices/system/cpu/cpu0/cache").glob("index*"):
        try:
            text = (index / "size").read_text().strip()
            sizes.append(int(text[:-1]) * 1024 if text.endswith("K") else int(text))
        except (OSError, ValueError):
            pass
    if not sizes:
        try:
            sizes.append(os.sysconf("SC_LEVEL3_CACHE_SIZE"))
        except (ValueError, OSError):
            pass
    size = max(sizes, default=0)
    return size if 0 < size <= 128 << 20 else 32 << 20


@contextlib.contextmanager
def co_runner(code, *args):
    cpu = max(os.sched_getaffinity(0))
    process = subprocess.Popen(
        [sys.executable, "-c", code, *map(str, args)],
        preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    try:
        time.sleep(1)  # let it fill its arrays before the measurement starts
        if process.poll() is not None:
            raise RuntimeError(f"the co-runner ended at once (status {process.returncode}); "
                               "is numpy installed (Debian: python3-numpy)?")
        yield None
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait()


def thp_setting():
    text = THP.read_text()
    return text[text.index("[") + 1:text.index("]")]


def thp_why_not():
    if not THP.exists():
        return f"{THP} does not exist"
    if not os.access(THP, os.W_OK):
        return f"{THP} is not writable (needs root)"
    return None


@contextlib.contextmanager
def thp(mode):
    before = thp_setting()
    THP.write_text(mode)
    try:
        yield None
    finally:
        THP.write_text(before)


def own_cpu_cgroup():
    """The folder of this process's cgroup that has the cpu controller, and
    the file names of its quota: v2 (cpu.max) or v1 (cpu.cfs_quota_us)."""
    with open("/proc/self/cgroup", encoding="utf-8") as f:
        lines = [line.rstrip("\n").split(":", 2) for line in f]
    for hierarchy, controllers, path in lines:
        if "cpu" in controllers.split(","):
            for mount in ("/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"):
                if Path(mount, "cpu.cfs_quota_us").exists():
                    return Path(mount + path), "v1"
    for hierarchy, controllers, path in lines:
        if hierarchy == "0" and controllers == "":
            root = Path("/sys/fs/cgroup" + path)
            if "cpu" in (Path("/sys/fs/cgroup/cgroup.controllers").read_text().split()):
                return root, "v2"
    return None, None


def quota_why_not():
    own, version = own_cpu_cgroup()
    if own is None:
        return "no cgroup with the cpu controller in /proc/self/cgroup"
    if not os.access(own, os.W_OK):
        return f"{own} is not writable (needs root)"
    return None


@contextlib.contextmanager
def half_processor():
    own, version = own_cpu_cgroup()
    child = own / f"talvorin-study-{os.getpid()}"
    if version == "v2":
        # The child's cpu.max exists only with cpu on in the parent's subtree.
        (own / "cgroup.subtree_control").write_text("+cpu")
    child.mkdir()
    try:
        if version == "v2":
            (child / "cpu.max").write_text("50000 100000")
        else:
            (child / "cpu.cfs_period_us").write_text("100000")
            (child / "cpu.cfs_quota_us").write_text("50000")
        yield child / "cgroup.procs"
    finally:
        # Empty once the measured program has exited; the kernel may take a
        # moment to see it so.
        for _ in range(50):
            try:
                child.rmdir()
                break
            except OSError:
                time.sleep(0.1)


def condition(name, cache_bytes):
    """A context manager that sets the condition up and takes it down; it
    yields the cgroup.procs file the measured programs must join, or None."""
    if name == "bandwidth":
        return co_runner(BANDWIDTH_CORUNNER)
    if name == "cache":
        return co_runner(CACHE_CORUNNER, cache_bytes)
    if name == "thp-never":
        return thp("never")
    if name == "thp-always":
        return thp("always")
    if name == "quota":
        return half_processor()
    return contextlib.nullcontext()


def measure(command, procs):
    def join():
        if procs is not None:
            Path(procs).write_text(str(os.getpid()))
    load = load_average()
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, preexec_fn=join, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({done.returncode}): {done.stderr.strip()}")
    return {"load_1min": load, "wall_s": round(time.monotonic() - started, 2),
            "line": json.loads(done.stdout),
            "busy_note": "the machine was busy" in done.stderr}


def run_study(args):
    solve_dir = SOURCE / "src" / "solve" / "netlib"
    files = [str(solve_dir / f"{name}.mps.gz") for name in args.instances.split(",")]
    reasons = {"thp-never": thp_why_not(), "thp-always": thp_why_not(),
               "quota": quota_why_not()}
    conditions = [c for c in CONDITIONS if not reasons.get(c)]
    for name, reason in reasons.items():
        if reason:
            say(f"leaving out {name}: {reason}")
    cache_bytes = last_level_cache_bytes()
    say(f"cache co-runner working set: {cache_bytes >> 20} MiB")
    with open(args.out, "a", encoding="utf-8") as out:
        for round_number in range(args.rounds):
            # Each round starts one condition later: background load that
            # comes and goes falls on every condition alike.
            shift = round_number % len(conditions)
            for name in conditions[shift:] + conditions[:shift]:
                say(f"round {round_number + 1}/{args.rounds}: {name}")
                with condition(name, cache_bytes) as procs:
                    thp_then = thp_setting() if THP.exists() else None
                    score = measure([args.talvorin, "--json", "--runs=3"], procs)
                    solve = measure([args.solve, "--json", "--repeat", str(args.repeat), *files],
                                    procs)
                record = {"round": round_number + 1, "condition": name, "thp": thp_then,
                          "talvorin": score, "solve": solve}
                out.write(json.dumps(record) + "\n")
                out.flush()


def spearman(x, y):
    return float(rank_correlation(x, y))


def instance_name(path):
    return Path(path).name.removesuffix(".gz").removesuffix(".mps")


def summarise(path):
    records = [json.loads(line) for line in Path(path).read_text().splitlines() if line.strip()]
    conditions = [c for c in CONDITIONS if any(r["condition"] == c for r in records)]
    instances = [instance_name(i["name"]) for i in records[0]["solve"]["line"]["instances"]]

    def figures(record):
        line = record["talvorin"]["line"]
        values = {member: line[member] for member, _ in SCORES}
        solve = record["solve"]["line"]
        for instance in solve["instances"]:
            values[instance_name(instance["name"])] = instance["best_s"]
        values["geomean"] = solve["geomean_s"]
        return values

    medians = {}
    for c in conditions:
        rows = [figures(r) for r in records if r["condition"] == c]
        medians[c] = {k: statistics.median(row[k] for row in rows) for k in rows[0]}
    rounds = max(r["round"] for r in records)
    loads = [r[p]["load_1min"] for r in records for p in ("talvorin", "solve")]
    print(f"{len(records)} measurements, {rounds} rounds; load average (1 min) before each "
          f"program: median {statistics.median(loads):.1f}, from {min(loads):.1f} to "
          f"{max(loads):.1f}\n")

    print("Medians over the rounds (scores: higher is better; CLP: best seconds):\n")
    columns = [name for _, name in SCORES] + instances + ["geomean"]
    keys = [member for member, _ in SCORES] + instances + ["geomean"]
    print("| Condition | " + " | ".join(columns) + " |")
    print("|---|" + "---:|" * len(columns))
    for c in conditions:
        cells = [f"{medians[c][k]:.1f}" if i < len(SCORES) else f"{medians[c][k]:.3f}"
                 for i, k in enumerate(keys)]
        print(f"| {c} | " + " | ".join(cells) + " |")

    print("\nChange against quiet, in %; for CLP, the change in its speed (1 / time), so "
          "that for every column lower means slower:\n")
    print("| Condition | " + " | ".join(columns) + " |")
    print("|---|" + "---:|" * len(columns))
    quiet = medians["quiet"]
    for c in conditions[1:]:
        cells = []
        for i, k in enumerate(keys):
            if i < len(SCORES):
                change = medians[c][k] / quiet[k] - 1
            else:
                change = quiet[k] / medians[c][k] - 1
            cells.append(f"{100 * change:+.0f}")
        print(f"| {c} | " + " | ".join(cells) + " |")

    print("\nSpearman's rank correlation between each score and CLP's speed, over every "
          "measurement (one talvorin run and the solve run after it, under the same "
          "condition); n = " + str(len(records)) + ":\n")
    print("| CLP speed on | " + " | ".join(name for _, name in SCORES) + " |")
    print("|---|" + "---:|" * len(SCORES))
    all_rows = [figures(r) for r in records]
    means = {member: [] for member, _ in SCORES}
    for instance in instances + ["geomean"]:
        speeds = [1 / row[instance] for row in all_rows]
        cells = []
        for member, _ in SCORES:
            rho = spearman([row[member] for row in all_rows], speeds)
            cells.append(f"{rho:.2f}")
            if instance != "geomean":
                means[member].append(rho)
        print(f"| {instance} | " + " | ".join(cells) + " |")
    print("\nSpearman's rank correlation over the conditions' medians (n = "
          f"{len(conditions)}), against the geometric mean of CLP's speed:\n")
    print("| " + " | ".join(name for _, name in SCORES) + " |")
    print("|" + "---:|" * len(SCORES))
    speeds = [1 / medians[c]["geomean"] for c in conditions]
    print("| " + " | ".join(f"{spearman([medians[c][m] for c in conditions], speeds):.2f}"
                            for m, _ in SCORES) + " |")
    sub = {name: statistics.fmean(means[member]) for member, name in SCORES[1:]}
    best = max(sub, key=sub.get)
    print("\nMean correlation over the instances: " +
          ", ".join(f"{name} {value:.2f}" for name, value in sub.items()) +
          f"; the sub-score that tracks CLP best: {best}.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    r = commands.add_parser("run")
    r.add_argument("out")
    r.add_argument("--rounds", type=int, default=3)
    r.add_argument("--talvorin", default=str(SOURCE / "build" / "release" / "talvorin"))
    r.add_argument("--solve", default=str(SOURCE / "build" / "release" / "talvorin-solve"))
    r.add_argument("--repeat", type=int, default=2)
    r.add_argument("--instances", default=DEFAULT_INSTANCES)
    s = commands.add_parser("summarise")
    s.add_argument("out")
    args = parser.parse_args()
    if args.command == "run":
        run_study(args)
    else:
        summarise(args.out)


if __name__ == "__main__":
    main()
