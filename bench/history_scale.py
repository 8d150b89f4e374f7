#!/usr/bin/python3
"""The fleet health layout at scale: a history directory of HOSTS files, one
per host as the Slurm kit keeps them, each of RUNS lines, one a day (a host
in 100 slower from its last runs on, a run in 20 busy). Measures, each as a
fresh process, the commands a fleet runs over it:

- `health --host H --references REFS DIR`: one node's verdict, as each
  measuring job computes it (its own file and the references), against a
  target of 1 s;
- `fleet --write-references REFS DIR`, the central job that writes the
  references, and `metrics --output OUT DIR` over the whole directory,
  against targets of 30 s and 500 MB; `health DIR` for comparison.

    bench/history_scale.py [--shape 10000x100] [--folder DIR]

Each figure is the wall-clock time, the processor time (user and system) and
the peak resident set size of one run; the node's verdict is run five times
and its slowest run shown. Run it on an idle machine: the shared history is
read from the page cache after the first command, as on a file server that
holds it in memory; --folder keeps the directory (made once) between runs."""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PROGRAM = Path(__file__).resolve().parents[1] / "src" / "report_tool" / "talvorin-report"
sys.path.insert(0, str(PROGRAM.parent))
from talvorin_report.results import tier_for_score

MODELS = [
    ("AMD EPYC 9334 32-Core Processor", 64, 377.6, 232.0, 54.0, 410.0),
    ("Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz", 128, 503.5, 151.0, 40.0, 294.0),
    ("Intel(R) Xeon(R) E-2388G CPU @ 3.20GHz", 16, 62.6, 281.0, 75.0, 80.0),
    ("AMD EPYC 7763 64-Core Processor", 128, 1007.7, 205.0, 47.0, 330.0),
]
BUSY = "talvorin: note: the machine was busy: the DRAM walk ran 40 % of its time; the figures are low"
TARGETS = {"node verdict": (1.0, None), "fleet": (30.0, 500.0), "metrics": (30.0, 500.0)}


def host_name(number):
    return f"node{number:05d}"


def write_history(folder, hosts, runs):
    """DIR/NODE.jsonl for each host, as the kit's measuring job appends them."""
    chance = random.Random(hosts * runs)
    for number in range(hosts):
        cpu, cpus, mem, simplex, gather, stream = chance.choice(MODELS)
        lines = []
        for day in range(runs):
            when = f"{2020 + day // 360}-{day % 360 // 30 + 1:02d}-{day % 30 + 1:02d}T02:00:00Z"
            s, g, b = (round(v * chance.gauss(1, 0.02), 1) for v in (simplex, gather, stream))
            if number % 100 == 7 and day >= runs - 3:
                b = round(b * 0.5, 1)
            score = round((s * g * b) ** (1 / 3) * 0.8, 1)
            lines.append(json.dumps({
                "host": host_name(number), "cpu": cpu, "logical_cpus": cpus, "mem_gb": mem,
                "is_vm": False, "score": score, "tier": tier_for_score(score), "runs": 1,
                "score_min": score, "score_max": score, "simplex_kips": round(s * 5, 1),
                "simplex_score": s, "gather_8mb_mlups": round(g * 0.6, 1),
                "gather_8mb_ns": round(1000 / g, 1), "gather_score": g,
                "stream_mt_gbs": round(b / 2, 1), "stream_best_threads": cpus,
                "stream_1t_gbs": 30.0, "stream_score": b, "l2_ns": 4.4, "dram_ns": 110.0,
                "notes": BUSY if chance.random() < 0.05 else "", "version": "0.1.0",
                "time": when}) + "\n")
        with open(os.path.join(folder, host_name(number) + ".jsonl"), "w",
                  encoding="utf-8") as out:
            out.write("".join(lines))


def measure(arguments):
    """Wall seconds, processor seconds and peak resident megabytes of one run."""
    started = time.monotonic()
    child = subprocess.Popen([str(PROGRAM), *map(str, arguments)], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) not in (0, 2, 3):
        said = child.stderr.read().decode() if child.stderr else ""
        sys.exit(f"history_scale: {' '.join(map(str, arguments))} failed: {said}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def report(name, figures):
    wall, cpu, peak = figures
    target_s, target_mb = TARGETS.get(name, (None, None))
    target = (f"< {target_s:g} s" if target_s else "") + (f", < {target_mb:g} MB"
                                                         if target_mb else "")
    print(f"{name:<14} {wall:>8.2f} {cpu:>8.2f} {peak:>8.0f}  {target}", flush=True)


def run(folder, hosts, runs):
    if not any(name.endswith(".jsonl") for name in os.listdir(folder)):
        write_history(folder, hosts, runs)
    size = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
    print(f"{hosts} hosts x {runs} runs in {folder}: {size / 1e6:.0f} MB")
    print(f"{'command':<14} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}  target")
    refs = os.path.join(folder, "references.json.out")
    report("fleet", measure(["fleet", "--write-references", refs, folder]))
    report("metrics", measure(["metrics", "--output", os.path.join(folder, "talvorin.prom.out"),
                               folder]))
    report("health", measure(["health", folder]))
    node = [measure(["health", "--host", host_name(7), "--references", refs, folder])
            for _ in range(5)]
    report("node verdict", max(node))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shape", default="10000x100", metavar="HOSTSxRUNS")
    parser.add_argument("--folder", help="make the history here, or use the one made there")
    args = parser.parse_args()
    hosts, runs = (int(part) for part in args.shape.split("x"))
    if args.folder:
        os.makedirs(args.folder, exist_ok=True)
        run(args.folder, hosts, runs)
        return
    with tempfile.TemporaryDirectory() as folder:
        run(folder, hosts, runs)


if __name__ == "__main__":
    main()
