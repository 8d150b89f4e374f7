#!/usr/bin/env python3
"""Sets talvorin's figures beside independent tools in one interleaved session
and reports what one `talvorin --json` run costs.

Needs (installs nothing itself):
  - a bench build of this repository: cmake --workflow --preset bench
    (gives build/bench/talvorin, build/bench/bench/run_cost and
    build/bench/bench/print_schedule, which tells the sizes of a run and the
    thread counts of its bandwidth sweep)
  - cc (any C compiler driver; the cross-checks are compiled into a temp dir)
  - likwid-bench (Debian/Ubuntu package `likwid`) for the bandwidth reference;
    without it, or where it cannot run, only the plain C triad is compared
  - python3, standard library only

Each round runs, one after another: talvorin --json (wall time and peak
resident memory); a plain C triad and likwid-bench stream_avx and
stream_mem_avx over the same arrays, on one thread and on each thread count of
talvorin's sweep; a C pointer chase at the 8 MB and DRAM working sets (once
with talvorin's layout, once with indices alone over the same bytes); the
plain C simplex benchmark; run_cost. The tables give medians over the rounds;
ratios are taken within each round and then the median is given, so slow
drifts of the machine cancel.

Usage: bench/compare.py [--rounds N] [--build-dir DIR] [--raw FILE]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    sys.exit("compare.py: " + message)


def load_schedule(print_schedule, logical_cpus):
    """The sizes of a run, as the program was built with them, and its thread
    sweep on logical_cpus processors."""
    schedule = json.loads(run([print_schedule, "--logical-cpus", str(logical_cpus)]))
    # Three arrays of doubles, 24 bytes per element.
    schedule["stream_bytes"] = schedule["stream_elements"] * 24
    return schedule


def run(args, env=None):
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} exited {result.returncode}: "
                           f"{(result.stderr or result.stdout).strip()[-400:]}")
    return result.stdout


def run_measured(args):
    """Runs args and returns (stdout, wall seconds, peak RSS in bytes)."""
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Both pipes drain at once: a child that fills the stderr pipe while this
    # process waits on stdout would otherwise block for ever. communicate()
    # would reap the child itself and lose its resource usage.
    err_parts = []
    assert proc.stdout is not None and proc.stderr is not None  # both are pipes
    err_reader = threading.Thread(target=lambda pipe: err_parts.append(pipe.read()),
                                  args=(proc.stderr,))
    err_reader.start()
    out = proc.stdout.read()
    err_reader.join()
    err = err_parts[0]
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} exited {proc.returncode}: {err.strip()}")
    # Kilobytes on Linux. A child's figure is at least this process's size at
    # the exec (about 15 MB), far below the 300 MB that talvorin reaches.
    return out, wall, usage.ru_maxrss * 1024


def compile_c(cc, source, output, flags):
    args = [cc, *flags, "-o", output, os.path.join(HERE, source)]
    result = subprocess.run(args, capture_output=True, text=True)
    return result.returncode == 0, result.stderr


def likwid_gbs(likwid, schedule, kernel, threads, passes=None):
    """likwid-bench's bandwidth in talvorin's units. likwid counts the same 24
    bytes per triad element (2 loads, 1 store, no write-allocate read) and its
    MByte/s are 1e6 bytes; GB/s is taken from its own data volume and time."""
    stream_bytes = schedule["stream_bytes"]
    args = [likwid, "-t", kernel, "-w", f"N:{stream_bytes // 1_000_000}MB:{threads}"]
    out = run(args + (["-i", str(passes)] if passes else []))
    fields = dict(re.findall(r"^([A-Za-z /().]+?):\s+(\S+)", out, re.M))
    volume = float(fields["Data volume (Byte)"])
    seconds = float(fields["Time"])
    per_thread = int(fields["Iterations per thread"])
    if int(fields["Size (Byte)"]) != stream_bytes or volume != per_thread * stream_bytes:
        raise RuntimeError(f"likwid-bench {kernel}: unexpected byte count in its output")
    return volume / seconds / 1e9


def likwid_works(likwid, schedule):
    if not likwid:
        return False, "likwid-bench not found (Debian/Ubuntu: apt-get install likwid)"
    try:
        names = run([likwid, "-a"])
        if not re.search(r"^stream_avx ", names, re.M):
            return False, "likwid-bench has no stream_avx kernel on this architecture"
        likwid_gbs(likwid, schedule, "stream_avx", 1)
    except (RuntimeError, KeyError, ValueError) as error:
        return False, f"likwid-bench cannot run here: {error}"
    return True, ""


def load_average():
    try:
        return os.getloadavg()[0]
    except OSError:
        return float("nan")


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(HERE), "build", "bench"))
    parser.add_argument("--raw", metavar="FILE", help="also write every round's figures as JSON")
    options = parser.parse_args()

    talvorin = os.path.join(options.build_dir, "talvorin")
    run_cost = os.path.join(options.build_dir, "bench", "run_cost")
    print_schedule = os.path.join(options.build_dir, "bench", "print_schedule")
    for path in (talvorin, run_cost, print_schedule):
        if not os.access(path, os.X_OK):
            fail(f"{path} not found; build it with: cmake --workflow --preset bench")
    cc = shutil.which(os.environ.get("CC", "cc"))
    if not cc:
        fail("no C compiler (cc) found")

    with tempfile.TemporaryDirectory(prefix="talvorin-compare-") as tmp:
        schedule = load_schedule(print_schedule, os.cpu_count() or 1)
        session(options, schedule, talvorin, run_cost, cc, tmp)


def session(options, schedule, talvorin, run_cost, cc, tmp):
    chase = os.path.join(tmp, "pointer_chase")
    simplex = os.path.join(tmp, "simplex_plain")
    triad = os.path.join(tmp, "stream_triad")
    for source, output, flags in (("pointer_chase.c", chase, ["-O2"]),
                                  ("simplex_plain.c", simplex, ["-O2", "-ffp-contract=off"])):
        ok, errors = compile_c(cc, source, output, flags)
        if not ok:
            fail(f"cc could not build {source}:\n{errors}")

    # The plain C triad, built for the same baseline instruction set as
    # talvorin, stands beside likwid-bench, or in for it where it cannot run.
    ok, _ = compile_c(cc, "stream_triad.c", triad, ["-O3", "-ffp-contract=off", "-fopenmp"])
    if not ok:
        ok, errors = compile_c(cc, "stream_triad.c", triad, ["-O3", "-ffp-contract=off"])
        if not ok:
            fail(f"cc could not build stream_triad.c:\n{errors}")
    likwid = shutil.which("likwid-bench")
    use_likwid, why_not = likwid_works(likwid, schedule)
    if not use_likwid:
        print(f"note: {why_not}; only the plain C triad is compared", file=sys.stderr)

    def reference_triads(threads):
        env = dict(os.environ, OMP_NUM_THREADS=str(threads))
        passes = str(schedule["stream_single_thread_passes"])
        figures = {"c_triad": float(
            run([triad, str(schedule["stream_elements"]), passes], env=env).split()[0])}
        if use_likwid:
            figures["stream_avx"] = likwid_gbs(likwid, schedule, "stream_avx", threads)
            figures["stream_mem_avx"] = likwid_gbs(likwid, schedule, "stream_mem_avx", threads)
            if threads == 1:
                # As few passes over fresh arrays as talvorin makes: its
                # warm-up pass and its timed ones.
                figures["stream_avx_6"] = likwid_gbs(
                    likwid, schedule, "stream_avx", 1,
                    passes=1 + schedule["stream_single_thread_passes"])
        return figures

    sweep = schedule["sweep_thread_counts"]
    rounds = []
    load_start = load_average()
    for number in range(1, options.rounds + 1):
        print(f"round {number}/{options.rounds} ...", file=sys.stderr)
        r = {}
        out, r["wall"], r["rss"] = run_measured([talvorin, "--json"])
        r["talvorin"] = json.loads(out)
        r["ref_1t"] = reference_triads(1)
        r["ref_mt"] = {t: reference_triads(t) for t in sweep}
        # talvorin's chases: a 4-byte index array (the dependent chain)
        # beside an 8-byte value array read off the chain.
        for name, key in (("gather", "gather_8mb"), ("dram", "dram")):
            elements = schedule["chases"][key]["element_count"]
            steps = schedule["chases"][key]["steps"]
            # Same layout as talvorin, then indices alone over the same bytes.
            r["chase_" + name] = float(run([chase, "values", str(elements), str(steps)]).split()[0])
            r["chase_flat_" + name] = float(
                run([chase, "indices", str(elements * 3), str(steps)]).split()[0])
        kips, checksum = run([simplex, str(schedule["simplex_timed_iterations"])]).split()
        r["plain_kips"], r["plain_checksum"] = float(kips), checksum
        r["cost"] = json.loads(run([run_cost]))
        # The same checksum means the same work; a rate over other work compares nothing.
        if float(checksum) != r["cost"]["simplex_checksum"]:
            fail(f"the plain C simplex checksum {checksum} differs from talvorin's "
                 f"{r['cost']['simplex_checksum']!r}")
        rounds.append(r)
    load_end = load_average()

    if options.raw:
        with open(options.raw, "w", encoding="utf-8") as raw:
            json.dump(rounds, raw, indent=1)
    report(rounds, schedule, sweep, use_likwid, why_not, load_start, load_end)


def report(rounds, schedule, sweep, use_likwid, why_not, load_start, load_end):
    first = rounds[0]["talvorin"]
    print(f"machine: {first['cpu']}, {first['logical_cpus']} logical CPUs, "
          f"{first['mem_gb']} GB, is_vm={str(first['is_vm']).lower()}")
    print(f"session: {len(rounds)} interleaved rounds; 1-minute load average "
          f"{load_start:.2f} at start, {load_end:.2f} at end")
    if not use_likwid:
        print(f"bandwidth reference: plain C triad ({why_not})")
    print()

    def t(key):
        return [r["talvorin"][key] for r in rounds]

    def ref(kernel, threads):
        if threads == 1:
            return [r["ref_1t"][kernel] for r in rounds]
        return [r["ref_mt"][threads][kernel] for r in rounds]

    def best_ref(kernel):
        # The best thread count of the reference, like talvorin's sweep.
        per_round = []
        for r in rounds:
            values = [r["ref_1t"][kernel]] + [r["ref_mt"][n][kernel] for n in sweep]
            per_round.append(max(values))
        return per_round

    rows = []  # (figure, ours, reference name, reference, ratio, target, met)

    def add(figure, ours, name, theirs, target=None, check=None):
        ratios = [a / b for a, b in zip(ours, theirs)]
        ratio = median(ratios)
        met = "" if check is None else ("met" if check(ratio) else "MISSED")
        rows.append((figure, median(ours), name, median(theirs), ratio, target or "", met))

    labels = {"stream_avx": "likwid stream_avx", "stream_mem_avx": "likwid stream_mem_avx (NT)",
              "c_triad": "C triad, cc -O3"}
    kernels = ["stream_avx", "stream_mem_avx", "c_triad"] if use_likwid else ["c_triad"]
    for kernel in kernels:
        # The target is set against likwid-bench's plain-store AVX triad.
        target, check = (None, None)
        if kernel == kernels[0]:
            target, check = ">= 0.95", lambda x: x >= 0.95
        add("triad 1T GB/s", t("stream_1t_gbs"), labels[kernel] + " 1T", ref(kernel, 1),
            target, check)
    if use_likwid:
        add("triad 1T GB/s", t("stream_1t_gbs"), "likwid stream_avx 1T, 6 passes",
            ref("stream_avx_6", 1))
    for kernel in kernels:
        label = labels[kernel]
        add("triad best GB/s", t("stream_mt_gbs"), label + " best", best_ref(kernel))
    add("8 MB latency ns", t("gather_8mb_ns"), "C chase, same layout", [r["chase_gather"] for r in rounds])
    add("8 MB latency ns", t("gather_8mb_ns"), "C chase, indices only, 12 MiB",
        [r["chase_flat_gather"] for r in rounds])
    add("DRAM latency ns", t("dram_ns"), "C chase, same layout", [r["chase_dram"] for r in rounds],
        "within 5 %", lambda x: abs(x - 1.0) <= 0.05)
    add("DRAM latency ns", t("dram_ns"), "C chase, indices only, 96 MiB",
        [r["chase_flat_dram"] for r in rounds])
    add("simplex k-iter/s", t("simplex_kips"), "plain C simplex -O2",
        [r["plain_kips"] for r in rounds], ">= 1.00", lambda x: x >= 1.0)

    print(f"{'figure':<17} {'talvorin':>9}  {'reference':<33} {'value':>8}  {'ratio':>6}  target")
    for figure, ours, name, theirs, ratio, target, met in rows:
        print(f"{figure:<17} {ours:>9.1f}  {name:<33} {theirs:>8.1f}  {ratio:>6.3f}  {target} {met}")
    print(f"plain C simplex checksum: {rounds[0]['plain_checksum']}, the same as talvorin's")
    threads = sorted({r["talvorin"]["stream_best_threads"] for r in rounds})
    print(f"talvorin's best thread count: {threads}; reference sweep: 1 and {sweep}")
    if use_likwid:
        for n in sweep:
            print(f"  likwid stream_avx {n}T: {median(ref('stream_avx', n)):.1f} GB/s, "
                  f"stream_mem_avx {n}T: {median(ref('stream_mem_avx', n)):.1f} GB/s")
    print()
    report_cost(rounds, schedule["stream_bytes"])


def report_cost(rounds, stream_bytes):
    walls = [r["wall"] for r in rounds]
    rss = [r["rss"] for r in rounds]
    sums: dict[str, list[float]] = {}
    pieces: dict[tuple[str, str, str], list[float]] = {}
    for r in rounds:
        by_kind: dict[str, float] = {}
        for p in r["cost"]["pieces"]:
            by_kind[p["kind"]] = by_kind.get(p["kind"], 0.0) + p["seconds"]
            pieces.setdefault((p["kernel"], p["piece"], p["kind"]), []).append(p["seconds"])
        for kind, seconds in by_kind.items():
            sums.setdefault(kind, []).append(seconds)
    required = [sums["timed"][i] + sums["warmup"][i] + sums["first_touch"][i]
                for i in range(len(rounds))]
    totals = [r["cost"]["total_seconds"] for r in rounds]
    ratio = median([w / q for w, q in zip(walls, required)])
    own_ratio = median([t / q for t, q in zip(totals, required)])
    peak = median(rss)

    print("cost of one `talvorin --json` (medians over the rounds)")
    print(f"  wall time                  {median(walls):8.3f} s")
    print(f"  peak resident memory       {peak / 1e6:8.1f} MB = {peak / stream_bytes:.3f} x the "
          f"{stream_bytes / 1e6:.0f} MB bandwidth arrays  "
          f"(target <= 1.05: {'met' if peak <= 1.05 * stream_bytes else 'MISSED'})")
    print("  run_cost, the same run re-enacted and timed piece by piece:")
    for kind, label in (("timed", "timed regions"), ("warmup", "warm-ups"),
                        ("first_touch", "allocate + first touch"), ("setup", "other set-up")):
        print(f"    {label:<24} {median(sums.get(kind, [0.0])):8.3f} s")
    print(f"    {'in all':<24} {median(totals):8.3f} s")
    print(f"  talvorin wall / (timed + warm-ups + first touch) = {ratio:.3f}  "
          f"(target <= 1.15: {'met' if ratio <= 1.15 else 'MISSED'})")
    print(f"  run_cost in all / (timed + warm-ups + first touch) = {own_ratio:.3f}  (same process)")
    print()
    print(f"  {'kernel':<16} {'piece':<44} {'kind':<12} {'median s':>9}")
    for (kernel, piece, kind), times in pieces.items():
        print(f"  {kernel:<16} {piece:<44} {kind:<12} {median(times):9.4f}")
    print("  ('included' pieces lie inside the timed passes and are not added again)")


if __name__ == "__main__":
    main()
