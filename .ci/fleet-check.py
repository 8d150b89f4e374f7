#!/usr/bin/env python3
"""The checks of .ci/fleet-check.sh that read what the recipes wrote; each
exits with a message that says what is wrong, or quietly when all is right.

Usage: fleet-check.py ports COUNT
       fleet-check.py results RESULTS_TSV REFERENCE_JSON EXPECTED_HOSTS VERSION
       fleet-check.py processors PROCESSORS_TXT LOGICAL_CPUS
       fleet-check.py one-core-step STEP_OUT LOGICAL_CPUS
       fleet-check.py csv RESULTS_CSV RESULTS_TSV
"""

import csv
import json
import re
import socket
import sys
from typing import Callable


def ports(count):
    """Prints COUNT unused loopback ports, so that nothing else on this
    machine is disturbed."""
    sockets = [socket.socket() for _ in range(int(count))]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    print(*[s.getsockname()[1] for s in sockets])


def results(path, reference_path, expected, reference_version):
    """One line of results.tsv for each host of EXPECTED (space-separated, in
    order), each with a JSON line of this machine, the version built here, a
    UTC time, and a notes column without the note that the process could not
    use every processor. A best bandwidth from fewer threads than the machine
    has logical processors is only reported: on a machine whose memory one
    core can saturate, such as the two-core virtual machines CI runs on,
    either pass of the sweep can win by chance."""
    with open(reference_path, encoding="utf-8") as file:
        reference = json.load(file)
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    hosts = [line.split("\t", 1)[0] for line in lines]
    if hosts != expected.split():
        sys.exit(f"hosts {hosts}, expected {expected.split()}:\n" + "\n".join(lines))
    for line in lines:
        host, json_line, notes, version, time = line.split("\t")
        if version != reference_version:
            sys.exit(f"{host}: version {version!r}, expected {reference_version!r}")
        if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", time):
            sys.exit(f"{host}: time {time!r} is not a UTC time like 2026-12-14T05:41:14Z")
        if "talvorin: note: this process may use" in notes:
            sys.exit(f"{host} ran talvorin on fewer processors than the machine has: {notes}")
        result = json.loads(json_line)
        for key in ("cpu", "logical_cpus"):
            if result[key] != reference[key]:
                sys.exit(f"{key} is {result[key]!r}, this machine's is {reference[key]!r}")
        if result["stream_best_threads"] != result["logical_cpus"]:
            print(f"fleet-check: note: best bandwidth on {result['stream_best_threads']} of "
                  f"{result['logical_cpus']} logical processors", file=sys.stderr)


def processors(path, count):
    """Every task that ran talvorin through the wrapper, and at least one
    did, could use every logical processor of this machine."""
    try:
        with open(path, encoding="utf-8") as file:
            records = file.read().splitlines()
    except FileNotFoundError:
        sys.exit("no task ran talvorin through the wrapper")
    for record in records:
        allowed: set[int] = set()
        for part in record.split(":", 1)[1].strip().split(","):
            first, _, last = part.partition("-")
            allowed.update(range(int(first), int(last or first) + 1))
        if len(allowed) != int(count):
            sys.exit(f"a task could use {len(allowed)} of {count} processors ({record})")


def one_core_step(path, count):
    """A step given one core wrote its cpuset, narrowed to that core, and one
    JSON line that still counts every logical processor of the machine."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    if len(lines) != 2:
        sys.exit(f"a one-core step wrote {lines}, expected its cpuset and one JSON line")
    if int(count) > 1 and ("," in lines[0] or "-" in lines[0]):
        sys.exit(f"a one-core step's cpuset.cpus is {lines[0]!r}, ConstrainCores did not narrow it")
    if json.loads(lines[1])["logical_cpus"] != int(count):
        sys.exit(f"a one-core step gave {lines[1]}")


def table(csv_path, tsv_path):
    """results.csv has the header of the JSON members between host and the
    notes, version and time, and one row of equal length for each line of
    results.tsv, in its order."""
    with open(csv_path, encoding="utf-8", newline="") as file:
        rows = list(csv.reader(file))
    with open(tsv_path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    first = json.loads(lines[0].split("\t")[1])
    if rows[0] != ["host"] + list(first) + ["notes", "version", "time"]:
        sys.exit(f"results.csv header: {rows[0]}")
    if [row[0] for row in rows[1:]] != [line.split("\t")[0] for line in lines]:
        sys.exit(f"results.csv rows: {rows[1:]}")
    if any(len(row) != len(rows[0]) for row in rows):
        sys.exit("results.csv rows differ in length")


COMMANDS: dict[str, Callable[..., None]] = {
    "ports": ports, "results": results, "processors": processors,
    "one-core-step": one_core_step, "csv": table,
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    COMMANDS[sys.argv[1]](*sys.argv[2:])
