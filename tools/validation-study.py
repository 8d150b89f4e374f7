#!/usr/bin/python3
"""The study of docs/validation.md: when one property of this machine is
changed at a time, does talvorin's score move as real LP solves move?

`run` measures in cells. A cell applies one condition, then runs
`talvorin --json` and `talvorin-solve --json` once for each solver and method,
pinned to one processor; co-runners run pinned to a second one. The
conditions:

  quiet       nothing added
  spin        a loop in registers on the co-runner's processor: does merely
              using the other processor matter?
  bandwidth   a co-runner copying between two 128 MiB arrays: memory bandwidth
  llc         a co-runner walking a dependent chain over a set the size of
              the last-level cache: cache capacity, little bandwidth
  dram        the same walk over 256 MiB: DRAM latency
  thp-always  /sys/kernel/mm/transparent_hugepage/enabled set to always, and
  thp-never   to never, and restored after (needs root)

Each round runs every condition once, in an order drawn from a recorded seed,
with a quiet cell before the first and after each (quiet, condition, quiet,
...), so that every condition is compared with the quiet cells beside it and
the machine's own drift cancels. Before each cell the script waits, up to a
bound, until the 1-minute load average is below 0.5; a cell in which a
measured program had less than 0.95 of a processor (processor time over wall
time) is measured again, up to twice more. After each round a throughput cell
runs talvorin and `talvorin-solve --jobs 1` and `--jobs all` unpinned.

Usage:
  tools/validation-study.py run OUT.jsonl [--rounds N] [--seed N] [--smoke]
      [--talvorin PATH] [--solve PATH] [--cache-instances A,B]
      [--memory-instances A,B] [--solvers clp-dual,...] [--repeat N]
      [--score-run pinned|unpinned]
  tools/validation-study.py aligned OUT.jsonl [--previous RUN.jsonl ...]
      [--seed N] [--smoke] [--solvers ...] [--instances A,B] [--block-s S]
      [--max-cells N] [--score-run pinned|unpinned]
  tools/validation-study.py kernels OUT.jsonl [--kernels PATH] [--pairs N]
      [--pair-instance NAME]
  tools/validation-study.py summarise OUT.jsonl [MORE.jsonl ...] [--draft]

`aligned` runs the time-aligned study of docs/validation.md: score runs and
solve blocks alternate without a pause, with the stopping rule registered
there; `kernels` its kernel-aligned companion, through bench/kernel_pulse.

`run` writes one JSON line per cell to OUT.jsonl, after a first line that
describes the study; it needs a C compiler (cc) for the co-runners and root
for the THP conditions (it leaves out what it cannot do and records why).
--smoke runs one short round, one attempt a cell, to check that everything
works; its records are never published. --solvers names the solvers to
run, each as solver-method (clp-dual, glpk-interior, ...) from the methods
that `talvorin-solve --list-solvers` lists: all but GLPK's interior point,
the slowest, by default for `run`, each solver's default method for
`aligned`. The programs of
a cell run in a random order, drawn from the seed and recorded. The score run
is pinned to the measured processor, or with --score-run unpinned runs as
users run it, free to use every processor for its bandwidth figure. `summarise` prints the tables of docs/validation.md, and
refuses, with one line and status 1, a run that was smoke, where a cell
started at a load average of 0.5 or more, or where a cell stayed below 0.95
of a processor; --draft prints the tables anyway, marked as a draft. Both use
the standard library, SciPy and talvorin-report's package from this source
tree.
"""

import argparse
import contextlib
import json
import math
import os
import random
import resource
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE / "src" / "report_tool"))
from talvorin_report.results import parse_results

THP = Path("/sys/kernel/mm/transparent_hugepage/enabled")
CORUNNER_SOURCE = Path(__file__).resolve().parent / "validation-corunner.c"
NETLIB = SOURCE / "src" / "solve" / "netlib"

LOAD_LIMIT = 0.5
# The 1-minute load average falls by e in a minute: from the 1 to 2 that a
# cell leaves behind, below 0.5 takes 40 to 85 s on an idle machine.
LOAD_WAIT_S = 300
LOAD_POLL_S = 5  # the kernel updates the load average every 5 s
SHARE_FLOOR = 0.95
ATTEMPTS = 3
STREAM_BYTES = 256 << 20
DRAM_BYTES = 256 << 20
CONDITIONS = ("spin", "bandwidth", "llc", "dram", "thp-always", "thp-never")
CORUNNERS = {"spin": ("spin", None), "bandwidth": ("stream", STREAM_BYTES), "llc": ("chase", None),
             "dram": ("chase", DRAM_BYTES)}
# The solvers and their methods are talvorin-solve's own, read from its
# --list-solvers (see listed_solvers). GLPK's interior point takes over two
# minutes on osa-30 (a third of a second on the cache-resident LPs), which
# would triple the study: `run` leaves it out unless --solvers names it.
SLOW_SOLVERS = ("glpk-interior",)
# Sized so that a cell takes about half a minute on a small two-processor
# machine and three rounds of thirteen cells, with the waits for the load,
# fit in about 40 minutes: two mid-sized netlib LPs that stay in a cache of a
# few MiB, and osa-30, whose 600,000 nonzeros leave it (half a second for CLP's
# dual simplex there, several times that for its primal and barrier and for
# GLPK). cre-b and pds-20 take two to five times as long as osa-30 and can be
# added with --memory-instances for a longer study.
CACHE_INSTANCES = "25fv47,degen3"
MEMORY_INSTANCES = "osa-30"
SMOKE_CONDITIONS = ("spin", "dram", "thp-never")
SMOKE_CACHE_INSTANCES = "afiro"
# Tiny LPs in both classes: the smoke run checks that everything works.
SMOKE_MEMORY_INSTANCES = "sc50a"
SMOKE_LOAD_WAIT_S = 5
# How talvorin's figures show what a condition did: (member, name).
CHECKS = (("score", "composite"), ("gather_8mb_ns", "gather ns"), ("dram_ns", "DRAM ns"),
          ("stream_1t_gbs", "triad 1T GB/s"), ("simplex_kips", "simplex k-it/s"))
CONFIDENCE = 0.95
# kernel_pulse prints one line per kernel for each request: simplex, gather.
KERNELS_PER_PULSE = 2
# "Changes nothing" means a change in time within 5 % either way.
EQUIVALENCE = 0.05


class StudyError(Exception):
    """A fault that ends the study with one line on standard error."""


def say(text):
    print(f"validation-study: {text}", file=sys.stderr, flush=True)


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return float(f.read().split()[0])


def wait_until_idle(bound_s):
    """(load average, seconds waited): waits until the 1-minute load average
    is below LOAD_LIMIT or bound_s have passed, whichever comes first."""
    started = time.monotonic()
    while True:
        load = load_average()
        waited = time.monotonic() - started
        if load < LOAD_LIMIT or waited >= bound_s:
            return load, round(waited, 1)
        time.sleep(LOAD_POLL_S)


def last_level_cache_bytes():
    """The largest cache the system describes. A virtual machine may describe
    an impossible one (this project's reports 508 MiB); above 128 MiB, 32 MiB,
    one chiplet's L3 on current server processors, is taken instead."""
    sizes = []
    for index in Path("/sys/devices/system/cpu/cpu0/cache").glob("index*"):
        try:
            text = (index / "size").read_text().strip()
            sizes.append(int(text[:-1]) * 1024 if text.endswith("K") else int(text))
        except (OSError, ValueError):
            pass
    if not sizes:
        with contextlib.suppress(ValueError, OSError):
            sizes.append(os.sysconf("SC_LEVEL3_CACHE_SIZE"))
    size = max(sizes, default=0)
    return size if 0 < size <= 128 << 20 else 32 << 20


def compile_corunner(folder):
    program = Path(folder) / "validation-corunner"
    done = subprocess.run(["cc", "-O2", "-std=c11", "-o", str(program), str(CORUNNER_SOURCE)],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise StudyError(f"cannot compile {CORUNNER_SOURCE.name} with cc: "
                         f"{last_line(done.stderr)}")
    return program


def pinned(cpu):
    return None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))


@contextlib.contextmanager
def co_runner(program, args, cpu):
    process = subprocess.Popen([str(program), *map(str, args)], stdout=subprocess.PIPE,
                               text=True, preexec_fn=pinned(cpu))
    try:
        # Setting up 256 MiB takes a second or two; a minute is a fault.
        stdout = process.stdout
        assert stdout is not None  # stdout=PIPE
        if not select.select([stdout], [], [], 60)[0] or stdout.readline().strip() != "ready":
            raise StudyError(f"the co-runner {' '.join(map(str, args))} did not start")
        yield
    finally:
        process.kill()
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
        yield
    finally:
        THP.write_text(before)


def applied(condition, study):
    if condition in CORUNNERS:
        mode, size = CORUNNERS[condition]
        args = ("spin",) if mode == "spin" else (mode, size or study["llc_bytes"])
        return co_runner(study["corunner"], args, study["corunner_cpu"])
    if condition.startswith("thp-"):
        return thp(condition.removeprefix("thp-"))
    return contextlib.nullcontext()


def last_line(text):
    lines = text.strip().splitlines()
    return lines[-1] if lines else "(no message)"


def measure(command, cpu, accepted_status=(0,)):
    """Runs one measured program; its JSON line, wall and processor time, and
    the note and warning lines it wrote on standard error."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, check=False,
                          preexec_fn=pinned(cpu))
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode not in accepted_status:
        raise StudyError(f"{Path(command[0]).name} {' '.join(command[1:4])} ... failed "
                         f"(status {done.returncode}): {last_line(done.stderr)}")
    cpu_s = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    try:
        line = json.loads(last_line(done.stdout))
    except json.JSONDecodeError as error:
        raise StudyError(f"{Path(command[0]).name} wrote no JSON line ({error.msg})") from error
    return {"wall_s": round(wall, 3), "cpu_s": round(cpu_s, 3),
            "share": round(cpu_s / wall, 3) if wall > 0 else 0.0, "line": line,
            "notes": [s for s in done.stderr.splitlines() if ": note: " in s or ": warning: " in s]}


def find_instance(name):
    """An instance's file: a path as given, else the suite file of that name
    under src/solve (netlib's, or the Kennington set's with or without its
    kennington- prefix)."""
    if "/" in name:
        if not Path(name).is_file():
            raise StudyError(f"no such instance file: {name}")
        return Path(name)
    for pattern in (f"{name}.mps*", f"kennington-{name}.mps*"):
        found = sorted((SOURCE / "src" / "solve").rglob(pattern))
        if found:
            return found[0]
    raise StudyError(f"no instance {name} under {SOURCE / 'src' / 'solve'}; give its path")


def instance_name(path):
    name = Path(path).name
    for suffix in (".gz", ".bz2", ".mps"):
        name = name.removesuffix(suffix)
    return name.removeprefix("kennington-")


def solver_options(solver, method):
    """talvorin-solve's options that run the solver's method."""
    return ("--solver", solver, "--method", method)


def listing_methods(text):
    """A --list-solvers line's [(solver, method, interior point)], or None
    for a line that is no solver."""
    try:
        entry = json.loads(text)
        methods = [(entry["name"], m["name"], m["interior_point"]) for m in entry["methods"]]
    except (json.JSONDecodeError, KeyError, TypeError):
        return None
    if all(isinstance(s, str) and isinstance(m, str) and isinstance(i, bool)
           for s, m, i in methods):
        return methods
    return None


def listed_solvers(solve):
    """What `solve --list-solvers` lists: ([(solver, method, talvorin-solve's
    options)] in its order, each solver's default method first, {(solver,
    method) of the interior-point methods})."""
    try:
        done = subprocess.run([solve, "--list-solvers"], capture_output=True, text=True,
                              errors="replace", check=False)
    except OSError as error:
        raise StudyError(f"cannot run {solve}: {error.strerror}") from error
    if done.returncode != 0:
        raise StudyError(f"{solve} --list-solvers failed: {last_line(done.stderr)}")
    solvers, interior = [], set()
    for text in done.stdout.splitlines():
        methods = listing_methods(text)
        if methods is None:
            raise StudyError(f"{solve} --list-solvers wrote a line that is no solver: "
                             f"{text[:80]!r}")
        for solver, method, interior_point in methods:
            solvers.append((solver, method, solver_options(solver, method)))
            if interior_point:
                interior.add((solver, method))
    if not solvers:
        raise StudyError(f"{solve} --list-solvers listed no solver")
    return solvers, interior


def default_solvers(solvers, design):
    """The "solver-method" names a study runs without --solvers: `run` every
    listed method but SLOW_SOLVERS, `aligned` each solver's default."""
    if design == "aligned":
        firsts: "dict[str, str]" = {}
        for solver, method, _ in solvers:
            firsts.setdefault(solver, method)
        return [f"{s}-{m}" for s, m in firsts.items()]
    return [f"{s}-{m}" for s, m, _ in solvers if f"{s}-{m}" not in SLOW_SOLVERS]


def usable_solvers(solve, wanted, design):
    """The wanted solvers ("solver-method" names; the design's defaults when
    None) that this talvorin-solve lists and runs, why each other one is left
    out, and the interior-point ones among them: each is tried on netlib's
    smallest LP."""
    solvers, interior = listed_solvers(solve)
    names = [f"{s}-{m}" for s, m, _ in solvers]
    wanted = default_solvers(solvers, design) if wanted is None else wanted.split(",")
    unknown = set(wanted) - set(names)
    if unknown:
        raise StudyError(f"no solver {', '.join(sorted(unknown))}; the solvers are "
                         + ", ".join(names))
    usable, left_out = [], {}
    for solver, method, options in solvers:
        if f"{solver}-{method}" not in wanted:
            left_out[f"{solver} {method}"] = "not asked for (--solvers)"
            continue
        done = subprocess.run([solve, "--json", "--repeat", "1", *options,
                               str(NETLIB / "afiro.mps.gz")],
                              capture_output=True, text=True, check=False)
        if done.returncode == 0:
            usable.append((solver, method, options))
        else:
            left_out[f"{solver} {method}"] = last_line(done.stderr)
    return usable, left_out, [[s, m] for s, m, _ in usable if (s, m) in interior]


def throughput_why_not(solve):
    done = subprocess.run([solve, "--json", "--repeat", "1", "--jobs", "1",
                           str(NETLIB / "afiro.mps.gz")],
                          capture_output=True, text=True, check=False)
    return None if done.returncode == 0 else last_line(done.stderr)


def plan_rounds(conditions, rounds, seed):
    """Each round's cells: quiet first and after every condition, the
    conditions in an order drawn from seed."""
    rng = random.Random(seed)
    plan = []
    for _ in range(rounds):
        order = rng.sample(conditions, len(conditions))
        plan.append(["quiet"] + [cell for c in order for cell in (c, "quiet")])
    return plan


def program_order(solvers, rng):
    """The cell's programs in a random order, so that no solver always runs
    at the same delay after the score run: "talvorin" and "solver method"."""
    names = ["talvorin"] + [f"{solver} {method}" for solver, method, _ in solvers]
    return rng.sample(names, len(names))


def run_cell(condition, study, files, rng):
    """A cell's record, measured again while a program had less than
    SHARE_FLOOR of a processor, at most ATTEMPTS times."""
    options_of = {f"{s} {m}": (s, m, o) for s, m, o in study["solvers"]}
    score_cpu = study["measured_cpu"] if study["score_run"] == "pinned" else None
    for attempt in range(1, study["attempts"] + 1):
        load, waited = wait_until_idle(study["load_wait_s"])
        order = program_order(study["solvers"], rng)
        with applied(condition, study):
            thp_now = thp_setting() if THP.exists() else None
            solves = []
            for name in order:
                if name == "talvorin":
                    talvorin = measure([study["talvorin"], "--json"], score_cpu)
                    continue
                solver, method, options = options_of[name]
                run = measure([study["solve"], "--json", "--repeat", str(study["repeat"]),
                               *options, *files], study["measured_cpu"])
                solves.append({"solver": solver, "method": method, **run})
        shares = [("talvorin", talvorin["share"])] + \
            [(f"{s['solver']} {s['method']}", s["share"]) for s in solves]
        program, share = min(shares, key=lambda item: item[1])
        if share >= SHARE_FLOOR:
            break
        say(f"{condition}: {program} had {share:.2f} of a processor (attempt {attempt})")
    return {"kind": "cell", "condition": condition, "load_1min": load, "waited_s": waited,
            "attempts": attempt, "share_ok": share >= SHARE_FLOOR, "thp": thp_now,
            "order": order, "talvorin": talvorin, "solves": solves}


def run_throughput(study, files):
    load, waited = wait_until_idle(study["load_wait_s"])
    talvorin = measure([study["talvorin"], "--json"], None)
    jobs = {n: measure([study["solve"], "--json", "--repeat", str(study["repeat"]), "--jobs", n,
                        *files], None) for n in ("1", "all")}
    return {"kind": "throughput", "load_1min": load, "waited_s": waited, "talvorin": talvorin,
            "jobs_1": jobs["1"], "jobs_all": jobs["all"]}


def run_study(args):
    processors = sorted(os.sched_getaffinity(0))
    cache_names = (SMOKE_CACHE_INSTANCES if args.smoke else args.cache_instances).split(",")
    memory_names = (SMOKE_MEMORY_INSTANCES if args.smoke else args.memory_instances).split(",")
    files = [find_instance(n) for n in cache_names + memory_names]
    classes = {instance_name(f): "cache" if i < len(cache_names) else "memory"
               for i, f in enumerate(files)}
    left_out = {}
    conditions = list(SMOKE_CONDITIONS if args.smoke else CONDITIONS)
    if len(processors) < 2:
        left_out.update({c: "needs two processors" for c in CORUNNERS})
    if thp_why_not():
        left_out.update({c: thp_why_not() for c in conditions if c.startswith("thp-")})
    conditions = [c for c in conditions if c not in left_out]
    solvers, solvers_left_out, interior = usable_solvers(args.solve, args.solvers, "run")
    if not solvers:
        raise StudyError(f"{args.solve} solves nothing: {next(iter(solvers_left_out.values()))}")
    throughput_reason = throughput_why_not(args.solve)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    rounds = 1 if args.smoke else args.rounds
    plan = plan_rounds(conditions, rounds, seed)
    for name, reason in {**left_out, **solvers_left_out}.items():
        say(f"leaving out {name}: {reason}")
    if throughput_reason:
        say(f"leaving out the throughput cells: {throughput_reason}")
    try:
        out = open(args.out, "x", encoding="utf-8")
    except OSError as error:
        raise StudyError(f"cannot create {args.out}: {error.strerror}") from error
    with out, tempfile.TemporaryDirectory() as folder:
        study = {"talvorin": args.talvorin, "solve": args.solve, "repeat": args.repeat,
                 "score_run": args.score_run,
                 "solvers": solvers, "measured_cpu": processors[0],
                 "corunner_cpu": processors[1] if len(processors) > 1 else None,
                 "llc_bytes": last_level_cache_bytes(),
                 "load_wait_s": SMOKE_LOAD_WAIT_S if args.smoke else LOAD_WAIT_S,
                 "attempts": 1 if args.smoke else ATTEMPTS,
                 "corunner": compile_corunner(folder) if set(conditions) & set(CORUNNERS) else None}
        header = {"kind": "study", "smoke": args.smoke, "seed": seed, "rounds": rounds,
                  "started": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
                  "argv": sys.argv[1:], "conditions": conditions, "left_out": left_out,
                  "solvers": [[s, m] for s, m, _ in solvers], "interior": interior,
                  "solvers_left_out": solvers_left_out, "throughput_left_out": throughput_reason,
                  "classes": classes, "files": [str(f) for f in files],
                  "measured_cpu": study["measured_cpu"], "corunner_cpu": study["corunner_cpu"],
                  "llc_bytes": study["llc_bytes"], "repeat": args.repeat,
                  "score_run": args.score_run,
                  "thp": thp_setting() if THP.exists() else None, "plan": plan}
        out.write(json.dumps(header) + "\n")
        started = time.monotonic()
        # The programs' order in each cell comes from the recorded seed too.
        order_rng = random.Random(seed + 1)
        for number, cells in enumerate(plan, start=1):
            for position, condition in enumerate(cells):
                say(f"round {number}/{rounds}, cell {position + 1}/{len(cells)}: {condition}")
                record = run_cell(condition, study, [str(f) for f in files], order_rng)
                out.write(json.dumps({"round": number, "position": position, **record}) + "\n")
                out.flush()
                if number == 1 and position == 0:
                    first = time.monotonic() - started
                    total = sum(map(len, plan))
                    say(f"the first cell took {first:.0f} s; {total} cells at that pace take "
                        f"about {first * total / 60:.0f} min")
            if not throughput_reason:
                say(f"round {number}/{rounds}: throughput")
                record = run_throughput(study, [str(f) for f in files])
                out.write(json.dumps({"round": number, **record}) + "\n")
                out.flush()
            elapsed = time.monotonic() - started
            if number < rounds:
                say(f"{elapsed / 60:.0f} min so far; about {elapsed / number * rounds / 60:.0f} "
                    "min in all")


# The time-aligned study: score runs and solve blocks alternate without a
# pause, S B S B ... S, and each block is read against the mean log of the
# score runs on either side of it.

BLOCK_S = 10.0
CHECK_EVERY = 25
MAX_CELLS = 250
# talvorin-solve's exit status when a solve ran out of its --timeout.
SOLVE_TIMED_OUT = 4
TARGET_HALF_WIDTH = 0.10
RUNS_APART_S = 2 * 3600
# The LP-size ladder: cache-resident netlib models, then Kennington models
# of growing footprint. A model whose solve cannot fit in a block is left out
# at the start, with the reason recorded.
LADDER_INSTANCES = "afiro,25fv47,degen3,osa-30,pds-20,ken-18"
KERNEL_PAIR_INSTANCE = "25fv47"


def cpu_ticks():
    """(steal, total) ticks of all processors from /proc/stat, or None."""
    try:
        with open("/proc/stat", encoding="ascii") as f:
            fields = f.readline().split()
        numbers = [int(v) for v in fields[1:9]]
    except (OSError, ValueError, IndexError):
        return None
    return numbers[7] if len(numbers) > 7 else 0, sum(numbers)


def steal_share(before, after):
    """The share of processor time the hypervisor gave to others between two
    cpu_ticks readings, or None."""
    if before is None or after is None or after[1] <= before[1]:
        return None
    return round((after[0] - before[0]) / (after[1] - before[1]), 4)


def measured(command, cpu):
    """measure() with the start time, the steal share and the load average."""
    ticks, started = cpu_ticks(), time.time()
    run = measure(command, cpu)
    return {**run, "started": round(started, 3), "steal": steal_share(ticks, cpu_ticks()),
            "load_1min": load_average()}


def pack_block(pairs, seconds, rng, block_s):
    """A block: the pairs in a random order, taken while their calibrated
    times fit in block_s (at least one)."""
    block: "list[tuple[str, str, str]]" = []
    used = 0.0
    for pair in rng.sample(pairs, len(pairs)):
        if block and used + seconds[pair] > block_s:
            continue
        block.append(pair)
        used += seconds[pair]
    return block


def aligned_pairs(args):
    """(pairs, calibrated seconds, left out): each usable solver on each
    ladder instance whose one solve, timed once, fits in a block."""
    solvers, left_out, _ = usable_solvers(args.solve, args.solvers, "aligned")
    if not solvers:
        raise StudyError(f"{args.solve} solves nothing: {next(iter(left_out.values()))}")
    pairs, seconds = [], {}
    for name in args.instances.split(","):
        path = find_instance(name)
        for solver, method, options in solvers:
            # A solve that outlasts a block is left out, so it need not finish:
            # GLPK's simplex takes minutes on the larger Kennington models.
            run = measure([args.solve, "--json", "--repeat", "1",
                           "--timeout", str(math.ceil(args.block_s)), *options, str(path)],
                          None, accepted_status=(0, SOLVE_TIMED_OUT))
            if run["line"]["instances"][0]["outcome"] == "timed_out":
                left_out[f"{solver} {method} {instance_name(path)}"] = \
                    f"one solve took more than a block's {args.block_s} s (stopped there)"
                continue
            if run["wall_s"] > args.block_s:
                left_out[f"{solver} {method} {instance_name(path)}"] = \
                    f"one solve took {run['wall_s']:.1f} s, more than a block's {args.block_s} s"
                continue
            pair = (solver, method, str(path))
            pairs.append(pair)
            seconds[pair] = run["wall_s"]
    if not pairs:
        raise StudyError("no solve fits in a block")
    return pairs, seconds, left_out


def run_aligned(args):
    """One run of the time-aligned study, appended to OUT as it goes; stops
    by the rule in docs/validation.md, counting the earlier runs given."""
    earlier = [read_aligned(path) for path in args.previous]
    earlier_cells = sum(len(aligned_cells(h, r)) for h, r in earlier)
    processors = sorted(os.sched_getaffinity(0))
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    rng = random.Random(seed)
    pairs, seconds, left_out = aligned_pairs(args)
    for name, reason in left_out.items():
        say(f"leaving out {name}: {reason}")
    try:
        out = open(args.out, "x", encoding="utf-8")
    except OSError as error:
        raise StudyError(f"cannot create {args.out}: {error.strerror}") from error
    cpu = processors[0]
    score_cpu = cpu if args.score_run == "pinned" else None
    header = {"kind": "study", "design": "aligned", "smoke": args.smoke, "seed": seed,
              "started": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
              "started_unix": round(time.time(), 3), "argv": sys.argv[1:],
              "score_run": args.score_run, "measured_cpu": cpu, "block_s": args.block_s,
              "pairs": [list(p) for p in pairs], "calibrated_s": [seconds[p] for p in pairs],
              "left_out": left_out, "previous": args.previous,
              "thp": thp_setting() if THP.exists() else None}
    say("the machine must be otherwise idle: nothing else is checked before a cell")
    with out:
        def write(record):
            out.write(json.dumps(record) + "\n")
            out.flush()

        write(header)
        write({"kind": "score", "index": 0, **measured([args.talvorin, "--json"], score_cpu)})
        limit = min(args.max_cells - earlier_cells, 1 if args.smoke else MAX_CELLS)
        records: "list[dict]" = []
        for index in range(1, limit + 1):
            block = pack_block(pairs, seconds, rng, args.block_s)
            solves = []
            for solver, method, path in block:
                run = measured([args.solve, "--json", "--repeat", "1",
                                *solver_options(solver, method), path], cpu)
                solves.append({"solver": solver, "method": method,
                               "instance": instance_name(path), **run})
            records.append({"kind": "block", "index": index, "solves": solves})
            write(records[-1])
            score = {"kind": "score", "index": index,
                     **measured([args.talvorin, "--json"], score_cpu)}
            records.append(score)
            write(score)
            if index % CHECK_EVERY == 0:
                runs = earlier + [(header, records)]
                estimate = aligned_primary(runs)
                write({"kind": "check", "cells": earlier_cells + index, **estimate})
                say(f"{earlier_cells + index} cells: elasticity {estimate['elasticity']:.2f}, "
                    f"half-width {estimate['half_width']:.3f}")
                if stopping_met(runs, estimate):
                    say("the stopping rule is met")
                    break


def run_kernel_pairs(args):
    """The kernel-aligned companion: the kernels alone, then one solve, many
    times, each pair within about a second."""
    cpu = min(os.sched_getaffinity(0))
    try:
        pulse = subprocess.Popen([args.kernels], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True, preexec_fn=pinned(cpu))
    except OSError as error:
        raise StudyError(f"cannot run {args.kernels}: {error.strerror}") from error
    path = find_instance(args.pair_instance)
    try:
        out = open(args.out, "x", encoding="utf-8")
    except OSError as error:
        pulse.kill()
        raise StudyError(f"cannot create {args.out}: {error.strerror}") from error
    with out:
        out.write(json.dumps({"kind": "study", "design": "kernels", "smoke": args.smoke,
                              "argv": sys.argv[1:], "instance": instance_name(path),
                              "started": datetime.now(timezone.utc)
                              .strftime("%Y-%m-%dT%H:%M:%SZ")}) + "\n")
        try:
            stdin, stdout = pulse.stdin, pulse.stdout
            assert stdin is not None and stdout is not None  # PIPE
            for index in range(1, (2 if args.smoke else args.pairs) + 1):
                stdin.write("\n")
                stdin.flush()
                kernels = []
                for _ in range(KERNELS_PER_PULSE):
                    text = stdout.readline()
                    try:
                        kernels.append(json.loads(text))
                    except json.JSONDecodeError as error:
                        raise StudyError(f"{args.kernels} wrote no JSON line") from error
                run = measured([args.solve, "--json", "--repeat", "1", str(path)], cpu)
                out.write(json.dumps({"kind": "kernel_pair", "index": index,
                                      "kernels": kernels, "solve": run}) + "\n")
                out.flush()
        finally:
            pulse.kill()
            pulse.wait()


# The time-aligned study's analysis.


def read_aligned(path):
    header, rest = read_lines(path)
    if header.get("design") not in ("aligned", "kernels"):
        raise StudyError(f"{path} holds no time-aligned study")
    return header, rest


def aligned_cells(header, records):
    """Each block with the score runs either side of it: {"x": {figure: mean
    log of the two runs}, "solves": [(solver method instance, log speed,
    nonzeros)], "share_ok", "steal"}."""
    scores = {r["index"]: r for r in records if r.get("kind") == "score"}
    cells = []
    for block in (r for r in records if r.get("kind") == "block"):
        before, after = scores.get(block["index"] - 1), scores.get(block["index"])
        if before is None or after is None:
            continue
        lines = [talvorin_line({"talvorin": s}, f"score run {s['index']}")
                 for s in (before, after)]
        x = {}
        for member, name in (("score", "composite"),) + SUB_SCORES:
            values = [line[member] for line in lines]
            if all(v > 0 for v in values):
                x[name] = statistics.fmean(map(math.log, values))
        solves = []
        shares = [before["share"], after["share"], block_share(block["solves"])]
        steals = [v for v in (before.get("steal"), after.get("steal")) if v is not None]
        for solve in block["solves"]:
            if solve.get("steal") is not None:
                steals.append(solve["steal"])
            for instance in solve["line"].get("instances", []):
                if instance.get("best_s") and instance.get("outcome", "ok") == "ok":
                    solves.append((f"{solve['solver']} {solve['method']} {solve['instance']}",
                                   -math.log(instance["best_s"]), instance.get("nonzeros", 0)))
        loads = [r["load_1min"] for r in (before, after, *block["solves"]) if "load_1min" in r]
        cells.append({"x": x, "solves": solves, "share_ok": min(shares) >= SHARE_FLOOR,
                      "steal": max(steals, default=None), "load": max(loads, default=None)})
    return cells


def block_share(solves):
    """The processor share of a block's solves taken together. One program's
    own share says nothing for a solve of a few milliseconds, whose wall time
    is mostly the program starting (afiro's stays near 0.8 on an idle
    processor); over the block's seconds the start-ups weigh little and a
    program that shared the processor shows."""
    wall = sum(solve["wall_s"] for solve in solves)
    return sum(solve["cpu_s"] for solve in solves) / wall if wall > 0 else 0.0


def aligned_series(runs, pick=lambda name: True):
    """(run of each cell, {figure: x per cell}, y per cell): y is the mean,
    over the block's solves that pick accepts, of each solve's log speed less
    that solver and instance's mean over every cell of every run, so that
    blocks holding different solves compare."""
    every = [(number, cell) for number, (header, records) in enumerate(runs)
             for cell in aligned_cells(header, records)]
    by_pair: "dict[str, list[float]]" = {}
    for _, cell in every:
        for name, speed, _ in cell["solves"]:
            by_pair.setdefault(name, []).append(speed)
    level = {name: statistics.fmean(v) for name, v in by_pair.items()}
    groups, xs, ys = [], [], []
    for number, cell in every:
        own = [speed - level[name] for name, speed, _ in cell["solves"] if pick(name)]
        if own and "composite" in cell["x"]:
            groups.append(number)
            xs.append(cell["x"])
            ys.append(statistics.fmean(own))
    names = [n for n in ("composite",) + tuple(name for _, name in SUB_SCORES)
             if all(n in x for x in xs)]
    return groups, {n: [x[n] for x in xs] for n in names}, ys


def run_lengths(groups):
    return [groups.count(g) for g in sorted(set(groups), key=groups.index)]


def within_slope(x, y, groups):
    dx, dy = within(x, groups), within(y, groups)
    return ols_slope(dx, dy)


def aligned_primary(runs):
    """The primary estimand: the elasticity of solve speed on the composite
    with a fixed effect per run, its moving-block bootstrap interval within
    runs, the Newey-West cross-check and the reverse-regression bound."""
    groups, x, y = aligned_series(runs)
    score = x.get("composite", [])
    if len(score) < 4:
        return {"cells": len(score), "elasticity": math.nan, "low": math.nan,
                "high": math.nan, "half_width": math.inf}
    samples = block_resamples(run_lengths(groups), BOOTSTRAP_BLOCK, BOOTSTRAP_RESAMPLES,
                              BOOTSTRAP_SEED)
    low, high = bootstrap_interval(lambda s: within_slope(
        picked(score, s), picked(y, s), picked(groups, s)), samples)
    slope, hac_low, hac_high = hac_slope(score, y, groups, normal_quantile())
    return {"cells": len(score), "elasticity": slope, "low": low, "high": high,
            "half_width": (high - low) / 2, "hac_low": hac_low, "hac_high": hac_high,
            "reverse_bound": reverse_bound(score, y, groups)}


def stopping_met(runs, estimate):
    """At least 2 runs, hours apart, and a half-width within the target; or
    the most cells."""
    starts = sorted(h.get("started_unix", 0) for h, _ in runs)
    apart = len(starts) >= 2 and starts[-1] - starts[0] >= RUNS_APART_S
    return (apart and estimate["half_width"] <= TARGET_HALF_WIDTH) or \
        estimate["cells"] >= MAX_CELLS


def lag_one(values, groups):
    """The lag-1 autocorrelation within runs."""
    d = within(values, groups)
    pairs = [(d[t - 1], d[t]) for t in range(1, len(d)) if groups[t] == groups[t - 1]]
    denominator = sum(v * v for v in d)
    return sum(a * b for a, b in pairs) / denominator if denominator > 0 else 0.0


def effective_n(x, y, groups):
    """Cells' worth of independent information when both series are
    autocorrelated: n (1 - a b) / (1 + a b), a and b their lag-1
    autocorrelations."""
    ab = lag_one(x, groups) * lag_one(y, groups)
    return len(x) * (1 - ab) / (1 + ab)


def bonett_wright(rho, n, z):
    """Spearman's ρ's interval by Fisher's z with Bonett and Wright's
    variance (1 + ρ²/2) / (n - 3)."""
    if n <= 3 or math.isnan(rho) or abs(rho) >= 1:
        return math.nan, math.nan
    half = z * math.sqrt((1 + rho * rho / 2) / (n - 3))
    return math.tanh(math.atanh(rho) - half), math.tanh(math.atanh(rho) + half)


def aligned_summary(runs):
    z = normal_quantile()
    primary = aligned_primary(runs)
    groups, x, y = aligned_series(runs)
    cells = [c for h, r in runs for c in aligned_cells(h, r)]
    steals = [c["steal"] for c in cells if c["steal"] is not None]
    loads = [c["load"] for c in cells if c["load"] is not None]
    out = [f"{primary['cells']} cells in {len(runs)} run{'s' if len(runs) != 1 else ''} "
           f"(seeds {', '.join(str(h.get('seed')) for h, _ in runs)}); "
           f"{sum(not c['share_ok'] for c in cells)} in which a score run, or the block's "
           f"solves taken together, had below {SHARE_FLOOR} of a processor; steal per cell: "
           + (f"median {100 * statistics.median(steals):.1f} %, highest "
              f"{100 * max(steals):.1f} %" if steals else "not recorded")
           + "; load average (1 min) per cell: "
           + (f"median {statistics.median(loads):.2f}, highest {max(loads):.2f}."
              if loads else "not recorded.")]
    out.append("\nPrimary: the elasticity of solve speed on the composite, with a fixed effect "
               f"for each run ({CONFIDENCE:.0%} intervals):\n")
    out.append(table(["Elasticity", "Block bootstrap", "Newey-West", "Reverse bound"],
                     [[figure_text(primary["elasticity"]),
                       figure_text(primary["elasticity"], primary["low"], primary["high"]),
                       figure_text(primary["elasticity"], primary.get("hac_low", math.nan),
                                   primary.get("hac_high", math.nan)),
                       figure_text(primary.get("reverse_bound", math.nan))]], 0))
    if len(y) >= 4:
        samples = block_resamples(run_lengths(groups), BOOTSTRAP_BLOCK, BOOTSTRAP_RESAMPLES,
                                  BOOTSTRAP_SEED)
        rows = []
        for name, values in x.items():
            dx, dy = within(values, groups), within(y, groups)
            rho = spearman(dx, dy)
            rows.append([name, figure_text(rho, *bonett_wright(
                            rho, effective_n(values, y, groups), z)),
                         f"{effective_n(values, y, groups):.0f}",
                         figure_text(within_slope(values, y, groups), *bootstrap_interval(
                             lambda s, v=values: within_slope(picked(v, s), picked(y, s),
                                                              picked(groups, s)), samples))])
        out.append("\nSecondary: Spearman's ρ within runs with Bonett and Wright's interval on "
                   "the effective number of cells, and each figure's elasticity:\n")
        out.append(table(["Figure", "ρ", "Effective n", "Elasticity"], rows))

        def rho_within(name):
            return lambda s: spearman(within(picked(x[name], s), picked(groups, s)),
                                      within(picked(y, s), picked(groups, s)))
        subs = [name for _, name in SUB_SCORES if name in x]
        differences = [[f"{a} − {b}", figure_text(
            rho_within(a)(range(len(y))) - rho_within(b)(range(len(y))),
            *bootstrap_interval(lambda s, a=a, b=b: rho_within(a)(s) - rho_within(b)(s),
                                samples))]
            for i, a in enumerate(subs) for b in subs[i + 1:]]
        if differences:
            out.append("\nPaired differences of ρ between the sub-scores:\n")
            out.append(table(["Sub-scores", "Difference of ρ"], differences))
    ladder: "dict[str, int]" = {}
    for c in cells:
        for name, _, nonzeros in c["solves"]:
            instance = name.split()[-1]
            ladder[instance] = max(ladder.get(instance, 0), nonzeros)
    rows = []
    for instance in sorted(ladder, key=lambda i: ladder[i]):
        g, xi, yi = aligned_series(runs, lambda name, i=instance: name.split()[-1] == i)
        if len(yi) >= 4 and "composite" in xi:
            samples = block_resamples(run_lengths(g), BOOTSTRAP_BLOCK, BOOTSTRAP_RESAMPLES,
                                      BOOTSTRAP_SEED)
            score = xi["composite"]
            rows.append([instance, str(ladder[instance]), str(len(yi)), figure_text(
                within_slope(score, yi, g), *bootstrap_interval(
                    lambda s: within_slope(picked(score, s), picked(yi, s), picked(g, s)),
                    samples))])
    if rows:
        out.append("\nThe LP-size ladder: each instance's elasticity, smallest footprint "
                   "first:\n")
        out.append(table(["Instance", "Nonzeros", "Cells", "Elasticity"], rows))
    return "\n".join(out)


def kernel_summary(records):
    """The kernel-aligned companion: each kernel's log speed against the
    solve's that followed it within the second."""
    pairs = [r for r in records if r.get("kind") == "kernel_pair" and r["solve"]["line"]
             .get("instances")]
    solve = [-math.log(r["solve"]["line"]["instances"][0]["best_s"]) for r in pairs]
    rows = []
    for kernel in sorted({k["kernel"] for r in pairs for k in r["kernels"]}):
        speed = [math.log(next(k["per_s"] for k in r["kernels"] if k["kernel"] == kernel))
                 for r in pairs]
        groups = [0] * len(pairs)
        rho = spearman(speed, solve)
        rows.append([kernel, figure_text(rho, *bonett_wright(
            rho, effective_n(speed, solve, groups), normal_quantile())),
            figure_text(ols_slope(speed, solve)),
            f"{100 * coefficient_of_variation([math.exp(v) for v in speed]):.1f}",
            f"{100 * coefficient_of_variation([math.exp(v) for v in solve]):.1f}"])
    return (f"{len(pairs)} pairs of the kernels alone and one solve within the second:\n\n" +
            table(["Kernel", "ρ", "Elasticity", "Kernel CV %", "Solve CV %"], rows))


def aligned_problems(runs, primary):
    problems = []
    if any(h.get("smoke") for h, _ in runs):
        problems.append("a smoke run checks the plumbing only")
    if not stopping_met(runs, primary):
        problems.append(f"the stopping rule is not met (half-width {primary['half_width']:.3f} "
                        f"on {primary['cells']} cells, {len(runs)} run"
                        f"{'s' if len(runs) != 1 else ''})")
    return problems


# What summarise reads and computes.


def read_lines(path):
    """(the study record, every other record) of a records file."""
    try:
        text = Path(path).read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        raise StudyError(f"cannot read {path}: {error}") from error
    try:
        records = [json.loads(line) for line in text.splitlines() if line.strip()]
    except json.JSONDecodeError as error:
        raise StudyError(f"{path} is not this script's records ({error.msg})") from error
    if not records or not all(isinstance(r, dict) for r in records) or \
            records[0].get("kind") != "study":
        raise StudyError(f"{path} does not start with a study record")
    return records[0], records[1:]


def read_records(path):
    """(the study record, its cells, its throughput cells) of a records file."""
    header, rest = read_lines(path)
    return header, [r for r in rest if r.get("kind") == "cell"], \
        [r for r in rest if r.get("kind") == "throughput"]


def publish_problems(header, cells, throughput):
    """Why the records must not be published, first reason first."""
    problems = []
    if header.get("smoke"):
        problems.append("a smoke run checks the plumbing only")
    every = cells + throughput
    high = [c for c in every if c["load_1min"] >= LOAD_LIMIT]
    if high:
        c = high[0]
        problems.append(f"{len(high)} of {len(every)} cells started at a load average of "
                        f"{LOAD_LIMIT} or more (first: round {c['round']}, "
                        f"{c.get('condition', 'throughput')}, {c['load_1min']:.2f})")
    starved = [c for c in cells if not c["share_ok"]]
    if starved:
        problems.append(f"{len(starved)} of {len(cells)} cells had a program below "
                        f"{SHARE_FLOOR} of a processor in every attempt")
    return problems


def talvorin_line(record, where):
    """The record's talvorin line as talvorin-report reads it."""
    said: "list[str]" = []
    results = parse_results(where, json.dumps(record["talvorin"]["line"]).encode(), said.append)
    if not results:
        raise StudyError(f"{where}: not a talvorin result ({'; '.join(said)})")
    return results[0]


def cell_figures(cell):
    """{figure: value}: talvorin's members, and ("solver method", instance)
    for each solve's best time."""
    line = talvorin_line(cell, f"round {cell['round']} cell {cell['position'] + 1}")
    figures: "dict[object, float]" = {member: line[member] for member, _ in CHECKS}
    for solve in cell["solves"]:
        for instance in solve["line"]["instances"]:
            if instance.get("best_s"):
                figures[(f"{solve['solver']} {solve['method']}",
                         instance_name(instance["name"]))] = instance["best_s"]
    return figures


def paired_changes(cells):
    """{condition: [(round, position, {figure: log change})]}: each condition
    cell's log figures less the mean of its quiet neighbours' in the same
    round."""
    by_place = {(c["round"], c["position"]): c for c in cells}
    figures = {key: cell_figures(c) for key, c in by_place.items()}
    changes: "dict[str, list[tuple[int, int, dict[object, float]]]]" = {}
    for (round_number, position), cell in sorted(by_place.items()):
        if cell["condition"] == "quiet":
            continue
        neighbours = [figures[(round_number, p)] for p in (position - 1, position + 1)
                      if by_place.get((round_number, p), {}).get("condition") == "quiet"]
        if not neighbours:
            continue
        own = figures[(round_number, position)]
        change = {}
        for key, value in own.items():
            quiet = [n[key] for n in neighbours if n.get(key, 0) > 0]
            if value > 0 and quiet:
                change[key] = math.log(value) - statistics.fmean(map(math.log, quiet))
        changes.setdefault(cell["condition"], []).append((round_number, position, change))
    return changes


def mean_interval(values, t_quantile):
    """The mean and its two-sided CONFIDENCE interval by Student's t; no
    interval from one value."""
    n = len(values)
    mean = statistics.fmean(values)
    if n < 2:
        return mean, math.nan, math.nan
    half = t_quantile(n - 1) * statistics.stdev(values) / math.sqrt(n)
    return mean, mean - half, mean + half


def student_t():
    """t_quantile(df, level=CONFIDENCE): the two-sided level's quantile."""
    try:
        from scipy import stats
    except ImportError as error:
        raise StudyError("summarise needs SciPy (Debian: python3-scipy)") from error
    return lambda df, level=0.5 + CONFIDENCE / 2: float(stats.t.ppf(level, df))


def normal_quantile():
    return statistics.NormalDist().inv_cdf(0.5 + CONFIDENCE / 2)


def percent(log_change):
    return 100 * math.expm1(log_change)


def factor_text(log_step):
    """A move of log_step either way as a factor: 1.62 (a rise of 62 % or a
    fall of 38 %)."""
    factor = math.exp(abs(log_step))
    return (f"{factor:.2f} (a rise of {100 * (factor - 1):.0f} % or a fall of "
            f"{100 * (1 - 1 / factor):.0f} %)")


def interval_text(mean, low, high):
    if math.isnan(low):
        return f"{percent(mean):+.0f}"
    return f"{percent(mean):+.0f} [{percent(low):+.0f}, {percent(high):+.0f}]"


def slope_and_error(points):
    """(slope through the origin, mean absolute difference) of observed on
    predicted log changes; a slope of 1 means the score's change, as a
    change in time, is the solver's."""
    sxx = sum(p * p for p, _ in points)
    slope = sum(p * o for p, o in points) / sxx if sxx > 0 else math.nan
    return slope, statistics.fmean(abs(o - p) for p, o in points)


def coefficient_of_variation(values):
    return statistics.stdev(values) / statistics.fmean(values) if len(values) > 1 else math.nan


def table(header, rows, text_columns=1):
    """A Markdown table whose first text_columns are text and the rest figures."""
    lines = ["| " + " | ".join(header) + " |",
             "|" + "---|" * text_columns + "---:|" * (len(header) - text_columns)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def class_mean(change, pick):
    """The mean of a cell's solve log-changes whose (solver, instance) pick
    accepts, or None."""
    values = [v for key, v in change.items() if isinstance(key, tuple) and pick(*key)]
    return statistics.fmean(values) if values else None


def overview(header, cells):
    loads = [c["load_1min"] for c in cells]
    rounds = max(c["round"] for c in cells)
    lines = [f"{len(cells)} cells in {rounds} round{'s' if rounds > 1 else ''} (seed "
             f"{header['seed']}); load average (1 min) before each: median "
             f"{statistics.median(loads):.2f}, highest {max(loads):.2f}; waited "
             f"{sum(c['waited_s'] for c in cells) / 60:.0f} min for it in all; "
             f"{sum(c['attempts'] - 1 for c in cells)} cells measured again for a processor "
             f"share below {SHARE_FLOOR}."]
    for name, reason in {**header["left_out"], **header["solvers_left_out"]}.items():
        lines.append(f"Left out {name}: {reason}.")
    return "\n".join(lines)


def interior_solvers(header):
    """The study's interior-point solvers, "solver method", as its header
    records them from talvorin-solve's listing. Headers written before it
    did were of runs whose interior-point methods were CLP's barrier and
    GLPK's interior, the only methods so named."""
    if "interior" in header:
        return {" ".join(s) for s in header["interior"]}
    return {" ".join(s) for s in header["solvers"] if s[1] in ("barrier", "interior")}


def effect_tables(header, changes, conditions, t_quantile):
    """The manipulation check, the paired log-slowdowns, and the same by group."""
    classes = header["classes"]
    solvers = [" ".join(s) for s in header["solvers"]]
    interior = interior_solvers(header)

    def over_rounds(values):
        return interval_text(*mean_interval(values, t_quantile)) if values else "-"

    def figure(condition, key):
        return over_rounds([change[key] for _, _, change in changes[condition] if key in change])

    out = ["\nManipulation check: what each condition did to talvorin's figures, as the "
           "change against the quiet cells beside it, in % (mean over the rounds, "
           f"{CONFIDENCE:.0%} interval):\n",
           table(["Condition"] + [name for _, name in CHECKS],
                 [[c] + [figure(c, m) for m, _ in CHECKS] for c in conditions])]
    out.append("\nSolve time against the quiet cells beside it, in % (the paired "
               f"log-slowdown; mean over the rounds, {CONFIDENCE:.0%} interval):\n")
    out.append(table(["Solver", "Instance", "Resident in"] + conditions,
                     [[solver, instance, kind] + [figure(c, (solver, instance))
                                                  for c in conditions]
                      for solver in solvers for instance, kind in classes.items()], 3))
    groups = (("cache-resident", lambda s, i: classes.get(i) == "cache"),
              ("memory-resident", lambda s, i: classes.get(i) == "memory"),
              ("simplex", lambda s, i: s not in interior),
              ("interior point", lambda s, i: s in interior))
    out.append("\nThe same by group: each cell's mean log-slowdown over the group's solves, "
               "then mean and interval over the rounds, in %:\n")
    out.append(table(["Condition"] + [name for name, _ in groups],
                     [[c] + [over_rounds([v for _, _, change in changes[c]
                                          if (v := class_mean(change, pick)) is not None])
                             for _, pick in groups] for c in conditions]))
    return "\n".join(out)


def prediction_table(header, changes, conditions):
    classes = header["classes"]
    rows = []
    for solver in (" ".join(s) for s in header["solvers"]):
        for kind in ("cache", "memory"):
            placed = []
            for c in conditions:
                for round_number, position, change in changes[c]:
                    observed = class_mean(change, lambda s, i: s == solver and
                                          classes.get(i) == kind)
                    if observed is not None and "score" in change:
                        # A score 10 % higher predicts a time 10 % shorter.
                        placed.append(((round_number, position), -change["score"], observed))
            if placed:
                points = [(p, o) for _, p, o in sorted(placed)]
                slope, error = slope_and_error(points)
                samples = block_resamples([len(points)], PREDICTION_BLOCK, BOOTSTRAP_RESAMPLES,
                                          BOOTSTRAP_SEED)
                low, high = bootstrap_interval(
                    lambda sample: slope_and_error(picked(points, sample))[0], samples)
                rows.append([solver, f"{kind}-resident", str(len(points)),
                             figure_text(slope, low, high), f"{error:.3f}"])
    return ("\nThe composite's log-change read as a prediction of the solve time's (a "
            "score 10 % higher predicts a time 10 % shorter) against the solver's observed "
            "log-slowdown, one point per condition cell: the slope through the origin (1: "
            "the time moves as the score predicts), with a moving-block bootstrap interval "
            f"over the condition cells in time order (blocks of {PREDICTION_BLOCK}, as "
            "neighbouring condition cells share the quiet cell between them), and the mean "
            "absolute log error. Noise in the composite pulls the slope towards 0:\n\n" +
            table(["Solver", "Instances", "Cells", "Slope", "Mean abs log error"], rows, 2))


def contrast_table(header, changes, conditions, t_quantile):
    """The contrasts of hypotheses 2 and 4 taken within each cell, where the
    drift that both groups share cancels, then over the rounds."""
    classes = header["classes"]
    interior = interior_solvers(header)
    contrasts = (("memory − cache", lambda s, i: classes.get(i) == "memory",
                  lambda s, i: classes.get(i) == "cache"),
                 ("interior − simplex", lambda s, i: s in interior,
                  lambda s, i: s not in interior))
    rows = []
    for c in conditions:
        row = [c]
        for _, first, second in contrasts:
            values = []
            for _, _, change in changes[c]:
                a, b = class_mean(change, first), class_mean(change, second)
                if a is not None and b is not None:
                    values.append(a - b)
            row.append(interval_text(*mean_interval(values, t_quantile)) if values else "-")
        rows.append(row)
    return ("\nContrasts within each cell: the first group's mean log-slowdown less the "
            "second's in the same cell, then mean and interval over the rounds, in % (how "
            "much more the first group slowed than the second):\n\n" +
            table(["Condition"] + [name for name, _, _ in contrasts], rows))


def equivalence(values, t_quantile):
    """(interval text, equivalent): the two one-sided tests at the 5 % level
    against a change of EQUIVALENCE either way, that is whether the 90 %
    interval of the mean lies within it."""
    n = len(values)
    if n < 2:
        return "-", False
    mean = statistics.fmean(values)
    # Student's t at 0.95 is the CONFIDENCE quantile's counterpart at 0.90.
    half = t_quantile(n - 1, 0.95) * statistics.stdev(values) / math.sqrt(n)
    low, high = mean - half, mean + half
    inside = math.log(1 - EQUIVALENCE) < low and high < math.log(1 + EQUIVALENCE)
    return f"[{percent(low):+.0f}, {percent(high):+.0f}]", inside


def equivalence_table(header, changes, conditions, t_quantile):
    """Hypotheses 1 and 3 say "changes nothing": shown only when every solve
    stays within EQUIVALENCE, not when an interval merely includes 0."""
    nothing = [c for c in conditions if c == "spin" or c.startswith("thp-")]
    if not nothing:
        return ""
    rows = []
    for solver in (" ".join(s) for s in header["solvers"]):
        for instance in header["classes"]:
            row = [solver, instance]
            for c in nothing:
                text, inside = equivalence([change[(solver, instance)]
                                            for _, _, change in changes[c]
                                            if (solver, instance) in change], t_quantile)
                row.append(f"{text} {'yes' if inside else 'no'}" if text != "-" else "-")
            rows.append(row)
    return (f"\nChanges nothing? Two one-sided tests at the 5 % level against ±"
            f"{EQUIVALENCE:.0%}: each solve's 90 % interval of the paired log-slowdown, in %, "
            "and whether it lies within ±5 % (yes: no change shown beyond 5 %; no: a change "
            "of 5 % or more is not ruled out):\n\n" +
            table(["Solver", "Instance"] + nothing, rows, 2))


def drift_table(header, cells):
    """How much the quiet cells moved: each figure's coefficient of variation,
    and the composite's steps from one quiet cell to the next."""
    quiet = [cell_figures(c) for c in cells if c["condition"] == "quiet"]
    rows = [[name, f"{100 * coefficient_of_variation([q[m] for q in quiet]):.1f}"]
            for m, name in CHECKS]
    for solver in (" ".join(s) for s in header["solvers"]):
        for instance in header["classes"]:
            values = [q[(solver, instance)] for q in quiet if (solver, instance) in q]
            if values:
                rows.append([f"{solver} {instance}",
                             f"{100 * coefficient_of_variation(values):.1f}"])
    by_round: "dict[int, list[float]]" = {}
    for c in sorted(cells, key=lambda c: (c["round"], c["position"])):
        if c["condition"] == "quiet":
            by_round.setdefault(c["round"], []).append(cell_figures(c)["score"])
    steps = [abs(math.log(b / a)) for scores in by_round.values()
             for a, b in zip(scores, scores[1:])]
    text = f"\nDrift of the {len(quiet)} quiet cells: coefficient of variation of each figure, in %"
    if steps:
        text += ("; from one quiet cell to the next the composite moved by a median factor "
                 f"of {factor_text(statistics.median(steps))} and at most "
                 f"{factor_text(max(steps))}")
    return text + ":\n\n" + table(["Figure", "CV %"], rows)


def throughput_table(throughput):
    rows = []
    for record in throughput:
        line = talvorin_line(record, f"round {record['round']} throughput")
        alone = {instance_name(i["name"]): i.get("best_s")
                 for i in record["jobs_1"]["line"]["instances"]}
        together = record["jobs_all"]["line"]
        jobs = together.get("jobs", together["logical_cpus"])
        for i in together["instances"]:
            t1, tn = alone.get(instance_name(i["name"])), i.get("best_s")
            if t1 and tn:
                rows.append([str(record["round"]), instance_name(i["name"]), f"{t1:.3f}",
                             str(jobs), f"{tn:.3f}", f"{jobs * t1 / tn:.2f}",
                             f"{line['stream_mt_gbs'] / line['stream_1t_gbs']:.2f}",
                             f"{line['stream_score']:.1f}"])
    return ("\nThroughput: CLP's dual simplex one copy at a time (t1) and N copies at once "
            "(tN, per copy), unpinned; N·t1/tN is how much more work all processors do than "
            "one, beside talvorin's multi-thread over single-thread triad bandwidth and its "
            "bandwidth sub-score from the same cell:\n\n" +
            table(["Round", "Instance", "t1 s", "N", "tN s", "N·t1/tN", "Triad MT/1T",
                   "Bandwidth"], rows, 2))


# The association across cells: an analysis made after the records were
# seen, not one of the hypotheses stated before the run. Every solve has the
# same iteration count in every cell, so a change in its time is the
# machine's state; the question is whether the score follows that state.

# Moving blocks of 5 cells keep together a condition cell and the quiet cells
# beside it and span the composite's drift from one cell to the next; blocks
# of 3 to 6 move the existing records' bounds by a few hundredths.
BOOTSTRAP_BLOCK = 5
BOOTSTRAP_RESAMPLES = 2000
BOOTSTRAP_SEED = 20261214
PREDICTION_BLOCK = 2
SUB_SCORES = (("simplex_score", "simplex"), ("gather_score", "gather"),
              ("stream_score", "bandwidth"))
GEOMETRIC_MEAN = "geometric mean of all"


def ranks(values):
    """Ranks from 1, ties sharing their mean rank."""
    order = sorted(range(len(values)), key=values.__getitem__)
    result = [0.0] * len(values)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for k in range(start, end + 1):
            result[order[k]] = (start + end) / 2 + 1
        start = end + 1
    return result


def centred(values):
    mean = statistics.fmean(values)
    return [v - mean for v in values]


def pearson(x, y):
    cx, cy = centred(x), centred(y)
    sxx, syy = sum(a * a for a in cx), sum(b * b for b in cy)
    if sxx <= 0 or syy <= 0:
        return math.nan
    return sum(a * b for a, b in zip(cx, cy)) / math.sqrt(sxx * syy)


def spearman(x, y):
    return pearson(ranks(x), ranks(y))


def ols_slope(x, y):
    """The least-squares slope of y on x, with an intercept."""
    cx = centred(x)
    sxx = sum(a * a for a in cx)
    return sum(a * b for a, b in zip(cx, y)) / sxx if sxx > 0 else math.nan


def within(values, groups):
    """values less their group's mean: a fixed effect for each group."""
    means = {g: statistics.fmean(v for v, h in zip(values, groups) if h == g)
             for g in set(groups)}
    return [v - means[g] for v, g in zip(values, groups)]


def newey_west_lag(n):
    """The usual automatic lag, 4 (n / 100)^(2/9), rounded down."""
    return int(4 * (n / 100) ** (2 / 9))


def hac_slope(x, y, groups, z):
    """(slope, low, high): the slope of y on x with a fixed effect per group
    and a Newey-West interval (Bartlett weights, lags only within a group)."""
    dx, dy = within(x, groups), within(y, groups)
    sxx = sum(a * a for a in dx)
    if sxx <= 0:
        return math.nan, math.nan, math.nan
    slope = sum(a * b for a, b in zip(dx, dy)) / sxx
    scores = [a * (b - slope * a) for a, b in zip(dx, dy)]
    lag = newey_west_lag(len(x))
    variance = sum(s * s for s in scores)
    for k in range(1, lag + 1):
        weight = 1 - k / (lag + 1)
        variance += 2 * weight * sum(scores[t] * scores[t - k] for t in range(k, len(scores))
                                     if groups[t] == groups[t - k])
    half = z * math.sqrt(variance) / sxx
    return slope, slope - half, slope + half


def reverse_bound(x, y, groups=None):
    """The slope that the reverse regression (x on y) implies for y on x.
    Noise in x pulls the direct slope towards 0 and noise in y pulls this one
    away from it, so the two bracket the slope of y on x's true value."""
    if groups is not None:
        x, y = within(x, groups), within(y, groups)
    r = pearson(x, y)
    return ols_slope(x, y) / (r * r) if r and not math.isnan(r) else math.nan


def block_resamples(lengths, block, count, seed):
    """count lists of indices: each segment (one run, of lengths[i] cells in
    time order) rebuilt from moving blocks drawn within it."""
    rng = random.Random(seed)
    starts = [sum(lengths[:i]) for i in range(len(lengths))]
    samples = []
    for _ in range(count):
        sample = []
        for start, n in zip(starts, lengths):
            size = min(block, n)
            taken: "list[int]" = []
            while len(taken) < n:
                first = rng.randrange(n - size + 1)
                taken.extend(range(start + first, start + first + size))
            sample.extend(taken[:n])
        samples.append(sample)
    return samples


def quantile(values, q):
    """The q-quantile of values by linear interpolation, NaNs left out."""
    ordered = sorted(v for v in values if not math.isnan(v))
    if not ordered:
        return math.nan
    place = q * (len(ordered) - 1)
    low = math.floor(place)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (place - low)


def bootstrap_interval(statistic, samples):
    """The percentile interval of statistic(indices) over the resamples."""
    values = [statistic(sample) for sample in samples]
    return quantile(values, (1 - CONFIDENCE) / 2), quantile(values, (1 + CONFIDENCE) / 2)


def picked(values, sample):
    return [values[i] for i in sample]


def figure_text(value, low=None, high=None, digits=2):
    if math.isnan(value):
        return "-"
    text = f"{value:.{digits}f}"
    if low is not None and high is not None and not math.isnan(low):
        text += f" [{low:.{digits}f}, {high:.{digits}f}]"
    return text


def association_logs(cells):
    """(cells in time order, {name: log figure per cell}): the composite, each
    sub-score, each solver × instance's speed (1 / best_s) and their
    geometric mean, for the cells that have every solve."""
    ordered = sorted(cells, key=lambda c: (c["round"], c["position"]))
    figures = []
    for c in ordered:
        line = talvorin_line(c, f"round {c['round']} cell {c['position'] + 1}")
        row = {"composite": line["score"], **{name: line[m] for m, name in SUB_SCORES}}
        for key, value in cell_figures(c).items():
            if isinstance(key, tuple):
                row[" ".join(key)] = 1 / value
        figures.append(row)
    names = [n for n in figures[0] if all(n in f and f[n] > 0 for f in figures)] \
        if figures else []
    logs = {n: [math.log(f[n]) for f in figures] for n in names}
    speeds = [n for n in names if n != "composite" and n not in dict(SUB_SCORES).values()]
    if speeds:
        logs[GEOMETRIC_MEAN] = [statistics.fmean(logs[n][t] for n in speeds)
                                for t in range(len(figures))]
    return ordered, logs, speeds


def association_tables(cells, z):
    """The exploratory tables: how the composite and its sub-scores move with
    solve speed across the cells."""
    ordered, logs, speeds = association_logs(cells)
    n = len(ordered)
    if n < 4 or not speeds:
        return ""
    rounds = [c["round"] for c in ordered]
    samples = block_resamples([n], BOOTSTRAP_BLOCK, BOOTSTRAP_RESAMPLES, BOOTSTRAP_SEED)
    score = logs["composite"]

    def series_row(name):
        speed = logs[name]
        rho = spearman(score, speed)
        slope = ols_slope(score, speed)
        fixed = hac_slope(score, speed, rounds, z)
        return [name, figure_text(rho, *bootstrap_interval(
                    lambda s: spearman(picked(score, s), picked(speed, s)), samples)),
                figure_text(pearson(score, speed)),
                figure_text(slope, *bootstrap_interval(
                    lambda s: ols_slope(picked(score, s), picked(speed, s)), samples)),
                figure_text(*fixed), figure_text(reverse_bound(score, speed))]

    geometric = logs[GEOMETRIC_MEAN]
    out = [f"\nAfter the fact, not a hypothesis stated before the run: how solve speed "
           f"(1 / best time) moves with the composite across all {n} cells, in time order. "
           "ρ is Spearman's, r Pearson's on the logarithms; the elasticity is the "
           "least-squares slope of log speed on log composite (0.5: a composite 10 % higher "
           "goes with a speed about 5 % higher), with a moving-block bootstrap interval "
           f"({BOOTSTRAP_RESAMPLES} resamples of blocks of {BOOTSTRAP_BLOCK} cells, seed "
           f"{BOOTSTRAP_SEED}); \"within rounds\" is the slope with a fixed effect for each "
           f"round and a Newey-West interval (lag {newey_west_lag(n)}); the reverse bound is "
           "the slope that the regression of log composite on log speed implies, an upper "
           f"bound when the composite's own noise pulls the elasticity towards 0 "
           f"({CONFIDENCE:.0%} intervals):\n",
           table(["Solver × instance", "ρ", "r", "Elasticity", "Within rounds", "Reverse bound"],
                 [series_row(name) for name in speeds + [GEOMETRIC_MEAN]])]

    def loo_range(x):
        values = [v for i in range(n)
                  if not math.isnan(v := spearman(x[:i] + x[i + 1:],
                                                  geometric[:i] + geometric[i + 1:]))]
        return f"{min(values):.2f} to {max(values):.2f}" if values else "-"

    def rho_of(name):
        return lambda s: spearman(picked(logs[name], s), picked(geometric, s))

    rows = []
    for name in ["composite"] + [name for _, name in SUB_SCORES]:
        if name in logs:
            x = logs[name]
            rows.append([name, figure_text(spearman(x, geometric),
                                           *bootstrap_interval(rho_of(name), samples)),
                         figure_text(ols_slope(x, geometric), *bootstrap_interval(
                             lambda s: ols_slope(picked(x, s), picked(geometric, s)),
                             samples)),
                         loo_range(x)])
    out.append("\nThe composite and each sub-score against the geometric mean of all solve "
               "speeds: ρ, the elasticity (slope of log speed on the log figure), both with "
               "the bootstrap interval, and the range of ρ when each cell in turn is left "
               "out:\n")
    out.append(table(["Figure", "ρ", "Elasticity", "ρ leaving one cell out"], rows))
    pairs = [(a, b) for i, (_, a) in enumerate(SUB_SCORES) for _, b in SUB_SCORES[i + 1:]
             if a in logs and b in logs]
    differences = []
    for a, b in pairs:
        difference = spearman(logs[a], geometric) - spearman(logs[b], geometric)
        differences.append([f"{a} − {b}", figure_text(difference, *bootstrap_interval(
            lambda s, a=a, b=b: rho_of(a)(s) - rho_of(b)(s), samples))])
    out.append("\nPaired differences of ρ between the sub-scores, on the same resamples:\n")
    out.append(table(["Sub-scores", "Difference of ρ"], differences))
    return "\n".join(out)


def summary(header, cells, throughput, t_quantile):
    """The tables of docs/validation.md, as Markdown text."""
    changes = paired_changes(cells)
    conditions = [c for c in header["conditions"] if c in changes]
    parts = [overview(header, cells), effect_tables(header, changes, conditions, t_quantile),
             contrast_table(header, changes, conditions, t_quantile),
             equivalence_table(header, changes, conditions, t_quantile),
             prediction_table(header, changes, conditions), drift_table(header, cells)]
    if throughput:
        parts.append(throughput_table(throughput))
    parts.append(association_tables(cells, normal_quantile()))
    return "\n".join(part for part in parts if part)


def summarise(args):
    first, _ = read_lines(args.out[0])
    if first.get("design") in ("aligned", "kernels"):
        summarise_aligned(args)
        return
    if len(args.out) > 1:
        raise StudyError("one file at a time, except for the time-aligned study's runs")
    args.out = args.out[0]
    header, cells, throughput = read_records(args.out)
    if not cells:
        raise StudyError(f"{args.out} holds no measured cell")
    problems = publish_problems(header, cells, throughput)
    if problems and not args.draft:
        raise StudyError(f"not publishable: {problems[0]} (--draft prints the tables anyway)")
    text = summary(header, cells, throughput, student_t())
    if problems:
        text = "DRAFT, not publishable: " + "; ".join(problems) + ".\n\n" + text
    print(text)


def summarise_aligned(args):
    runs = [read_aligned(path) for path in args.out]
    kernels = [records for header, records in runs if header["design"] == "kernels"]
    runs = [run for run in runs if run[0]["design"] == "aligned"]
    parts, problems = [], []
    if runs:
        primary = aligned_primary(runs)
        problems = aligned_problems(runs, primary)
        parts.append(aligned_summary(runs))
    for records in kernels:
        parts.append(kernel_summary(records))
    if problems and not args.draft:
        raise StudyError(f"not publishable: {problems[0]} (--draft prints the tables anyway)")
    text = "\n\n".join(parts)
    if problems:
        text = "DRAFT, not publishable: " + "; ".join(problems) + ".\n\n" + text
    print(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    r = commands.add_parser("run")
    r.add_argument("out")
    r.add_argument("--rounds", type=int, default=3)
    r.add_argument("--seed", type=int)
    r.add_argument("--smoke", action="store_true")
    r.add_argument("--talvorin", default=str(SOURCE / "build" / "release" / "talvorin"))
    r.add_argument("--solve", default=str(SOURCE / "build" / "release" / "talvorin-solve"))
    r.add_argument("--repeat", type=int, default=1)
    r.add_argument("--solvers")
    r.add_argument("--cache-instances", default=CACHE_INSTANCES)
    r.add_argument("--memory-instances", default=MEMORY_INSTANCES)
    r.add_argument("--score-run", choices=("pinned", "unpinned"), default="pinned")
    a = commands.add_parser("aligned")
    a.add_argument("out")
    a.add_argument("--previous", nargs="*", default=[])
    a.add_argument("--seed", type=int)
    a.add_argument("--smoke", action="store_true")
    a.add_argument("--talvorin", default=str(SOURCE / "build" / "release" / "talvorin"))
    a.add_argument("--solve", default=str(SOURCE / "build" / "release" / "talvorin-solve"))
    a.add_argument("--solvers")
    a.add_argument("--instances", default=LADDER_INSTANCES)
    a.add_argument("--block-s", type=float, default=BLOCK_S)
    a.add_argument("--max-cells", type=int, default=MAX_CELLS)
    a.add_argument("--score-run", choices=("pinned", "unpinned"), default="pinned")
    k = commands.add_parser("kernels")
    k.add_argument("out")
    k.add_argument("--kernels", default=str(SOURCE / "build" / "bench" / "bench" /
                                            "kernel_pulse"))
    k.add_argument("--solve", default=str(SOURCE / "build" / "release" / "talvorin-solve"))
    k.add_argument("--pair-instance", default=KERNEL_PAIR_INSTANCE)
    k.add_argument("--pairs", type=int, default=200)
    k.add_argument("--smoke", action="store_true")
    s = commands.add_parser("summarise")
    s.add_argument("out", nargs="+")
    s.add_argument("--draft", action="store_true")
    args = parser.parse_args()
    # SIGTERM, and SIGHUP when an ssh session drops, end the study as Ctrl-C
    # does: the measured program and the co-runner ended, THP restored, the
    # temporary folder removed, each by the block that set it up.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit("validation-study: stopped"))
    try:
        if args.command == "run":
            if args.rounds < 3 and not args.smoke:
                raise StudyError("a study needs at least 3 rounds")
            run_study(args)
        elif args.command == "aligned":
            run_aligned(args)
        elif args.command == "kernels":
            run_kernel_pairs(args)
        else:
            summarise(args)
    except StudyError as error:
        sys.exit(f"validation-study: {error}")
    except KeyboardInterrupt:
        sys.exit("validation-study: stopped")


if __name__ == "__main__":
    main()
