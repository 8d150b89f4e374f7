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

from report_scale import MODELS, PROGRAM, history_record

TARGETS = {"node verdict": (1.0, None), "fleet": (30.0, 500.0), "metrics": (30.0, 500.0)}


def host_name(number):
    return f"node{number:05d}"


def write_history(folder, hosts, runs):
    """DIR/NODE.jsonl for each host, as the kit's measuring job appends them."""
    chance = random.Random(hosts * runs)
    for number in range(hosts):
        model = chance.choice(MODELS)
        lines = [json.dumps(history_record(chance, host_name(number), model, day,
                                           number % 100 == 7 and day >= runs - 3)) + "\n"
                 for day in range(runs)]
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
