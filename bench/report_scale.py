#!/usr/bin/python3
"""How talvorin-report's time and memory grow with its input: made-up fleets
of 1,000 to 1,000,000 JSON lines (one host each), read by `fleet` for the
text report and, up to --html-max lines, for the web page as well. Each run is
a fresh process; its time is the processor time it used (user and system),
steadier than the wall clock on a shared machine, and its peak memory the
kernel's maximum resident set size.

    bench/report_scale.py [--sizes 1000,10000,100000,1000000] [--html-max 100000]

Prints a table: lines, megabytes of input, seconds and peak MB for the text
report, the same for --html, and what each step from the size before cost
per 1,000 more lines in time and memory (text report): steady figures down
the table mean linear growth; the start-up's fixed cost is left out that way.

    bench/report_scale.py --history 10000x100

instead writes a history of HOSTS hosts with RUNS runs each, one a day (a
host in 100 slower from its last runs on, a run in 20 busy), and measures
`health` and `metrics` over it, against the targets of 30 s and 500 MB for
a million lines."""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
from pathlib import Path

PROGRAM = Path(__file__).resolve().parents[1] / "src" / "report_tool" / "talvorin-report"
# The tiers as the program rates them, so that no line of the made-up fleets
# draws a warning.
sys.path.insert(0, str(PROGRAM.parent))
from talvorin_report.results import tier_for_score

MODELS = [
    ("AMD EPYC 9334 32-Core Processor", 64, 377.6, 232.0, 54.0, 410.0),
    ("Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz", 128, 503.5, 151.0, 40.0, 294.0),
    ("Intel(R) Xeon(R) E-2388G CPU @ 3.20GHz", 16, 62.6, 281.0, 75.0, 80.0),
    ("AMD EPYC 7763 64-Core Processor", 128, 1007.7, 205.0, 47.0, 330.0),
]


def write_fleet(path, count):
    chance = random.Random(count)
    with open(path, "w", encoding="utf-8") as out:
        for number in range(count):
            cpu, cpus, mem, simplex, gather, stream = chance.choice(MODELS)
            simplex, gather, stream = (round(v * chance.gauss(1, 0.02), 1)
                                       for v in (simplex, gather, stream))
            score = round((simplex * gather * stream) ** (1 / 3) * 0.8, 1)
            out.write(json.dumps({
                "host": f"host{number:07d}", "cpu": cpu, "logical_cpus": cpus,
                "mem_gb": round(mem + chance.choice((-0.1, 0.0, 0.1)), 1), "is_vm": False,
                "score": score, "tier": tier_for_score(score), "runs": 1, "score_min": score,
                "score_max": score, "simplex_kips": round(simplex * 5, 1),
                "simplex_score": simplex, "gather_8mb_mlups": round(gather * 0.6, 1),
                "gather_8mb_ns": round(1000 / gather, 1), "gather_score": gather,
                "stream_mt_gbs": round(stream / 2, 1), "stream_best_threads": cpus,
                "stream_1t_gbs": 30.0, "stream_score": stream, "l2_ns": 4.4, "dram_ns": 110.0,
                "notes": "talvorin: warning: Balanced power plan" if number % 50 == 0 else "",
            }) + "\n")


BUSY = "talvorin: note: the machine was busy: the DRAM walk ran 40 % of its time; the figures are low"


def history_record(chance, host, model, day, slow):
    """Day's run of host on model (a run in 20 busy); slow halves its bandwidth."""
    cpu, cpus, mem, simplex, gather, stream = model
    time = f"{2020 + day // 360}-{day % 360 // 30 + 1:02d}-{day % 30 + 1:02d}T02:00:00Z"
    simplex, gather, stream = (round(v * chance.gauss(1, 0.02), 1)
                               for v in (simplex, gather, stream))
    if slow:
        stream = round(stream * 0.5, 1)
    score = round((simplex * gather * stream) ** (1 / 3) * 0.8, 1)
    busy = chance.random() < 0.05
    return {
        "host": host, "cpu": cpu, "logical_cpus": cpus, "mem_gb": mem, "is_vm": False,
        "score": score, "tier": tier_for_score(score), "runs": 1, "score_min": score,
        "score_max": score, "simplex_kips": round(simplex * 5, 1), "simplex_score": simplex,
        "gather_8mb_mlups": round(gather * 0.6, 1), "gather_8mb_ns": round(1000 / gather, 1),
        "gather_score": gather, "stream_mt_gbs": round(stream / 2, 1),
        "stream_best_threads": cpus, "stream_1t_gbs": 30.0, "stream_score": stream,
        "l2_ns": 4.4, "dram_ns": 110.0, "notes": BUSY if busy else "", "version": "0.1.0",
        "time": time,
    }


def write_history(path, hosts, runs):
    chance = random.Random(hosts * runs)
    machines = [chance.choice(MODELS) for _ in range(hosts)]
    with open(path, "w", encoding="utf-8") as out:
        for day in range(runs):
            for number, model in enumerate(machines):
                slow = number % 100 == 7 and day >= runs - 3
                out.write(json.dumps(history_record(chance, f"host{number:07d}", model, day,
                                                    slow)) + "\n")


def measure_history(shape):
    hosts, runs = (int(part) for part in shape.split("x"))
    print(f"{'command':>8} {'lines':>9} {'input MB':>9} {'seconds':>8} {'peak MB':>8}")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "history.jsonl")
        write_history(path, hosts, runs)
        megabytes = os.path.getsize(path) / 1e6
        for command in (["health", path], ["metrics", path, "--output",
                                           os.path.join(folder, "talvorin.prom")]):
            seconds, peak = measure(command, allowed=(0, 2, 3))
            print(f"{command[0]:>8} {hosts * runs:>9} {megabytes:>9.1f} {seconds:>8.2f} "
                  f"{peak:>8.0f}", flush=True)


def measure(arguments, allowed=(0,)):
    """Processor seconds and peak resident megabytes of one run of the program."""
    child = subprocess.Popen([str(PROGRAM), *arguments], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = usage.ru_utime + usage.ru_stime
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode not in allowed:
        said = child.stderr.read().decode() if child.stderr else ""
        sys.exit(f"report_scale: {' '.join(arguments)} failed: {said}")
    return seconds, usage.ru_maxrss / 1024  # Linux counts in kilobytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="1000,10000,100000,1000000")
    parser.add_argument("--html-max", type=int, default=100000)
    parser.add_argument("--history", metavar="HOSTSxRUNS",
                        help="measure health and metrics over a history instead")
    args = parser.parse_args()
    if args.history:
        measure_history(args.history)
        return
    sizes = [int(size) for size in args.sizes.split(",")]
    print(f"{'lines':>9} {'input MB':>9} {'text s':>8} {'text MB':>8} {'html s':>8} "
          f"{'html MB':>8}  {'s/1k more':>9} {'MB/1k more':>10}")
    before = None
    with tempfile.TemporaryDirectory() as folder:
        for count in sizes:
            path = os.path.join(folder, f"fleet{count}.jsonl")
            write_fleet(path, count)
            text_s, text_mb = measure(["fleet", path])
            html = " " * 17
            if count <= args.html_max:
                html_s, html_mb = measure(["fleet", "--html", os.path.join(folder, "f.html"),
                                           path])
                html = f"{html_s:>8.2f} {html_mb:>8.0f}"
            step = ""
            if before is not None:
                more = (count - before[0]) / 1000
                step = f"{(text_s - before[1]) / more:>9.4f} {(text_mb - before[2]) / more:>10.3f}"
            print(f"{count:>9} {os.path.getsize(path) / 1e6:>9.1f} {text_s:>8.2f} "
                  f"{text_mb:>8.0f} {html}  {step}", flush=True)
            before = (count, text_s, text_mb)
            os.remove(path)


if __name__ == "__main__":
    main()
