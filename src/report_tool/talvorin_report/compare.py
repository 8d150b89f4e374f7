"""Before and after: the figures of two sets of results from one machine, the
change and whether it is larger than the noise."""

from __future__ import annotations  # "X | None" in annotations before Python 3.10

import statistics
from dataclasses import dataclass

from . import noise
from .results import FIGURES
from .terminal import printable

BETTER = "better"
WORSE = "worse"
WITHIN_NOISE = "within noise"

# What each source of a noise band means, as the report's last lines say it.
BAND_SOURCES = {
    noise.FROM_RUNS: "the figure's spread over the lines of a file, the wider of the two files",
    noise.FROM_RANGE: "the range of the score over the runs of --runs (score_min to score_max)",
    noise.FROM_DOCS: "the repeatability measured in docs/methodology.md, as each side has "
    "only one run and so no spread of its own",
    noise.FROM_OPTION: "--noise",
}


@dataclass
class Row:
    member: str
    name: str
    before: float
    after: float
    change: float | None  # a fraction of before; None when before is 0
    band: noise.Band
    verdict: str


def verdict(before, after, band, higher_is_better):
    if not noise.beyond_noise(before, after, band):
        return WITHIN_NOISE
    return BETTER if (after > before) == higher_is_better else WORSE


def compare(before, after, noise_option=None):
    """One row per figure; each side's value is the median over its lines."""
    bands = noise.compare_bands(before, after, noise_option)
    rows = []
    for member, name, higher_is_better in FIGURES:
        a = statistics.median(r[member] for r in before)
        b = statistics.median(r[member] for r in after)
        change = (b - a) / a if a else None
        rows.append(Row(member, name, a, b, change, bands[member],
                        verdict(a, b, bands[member], higher_is_better)))
    return rows


def machine(result):
    return (result["cpu"], result["logical_cpus"])


def different_machines(before, after):
    """A text naming the first two lines from different machines (by cpu and
    logical_cpus), or None when all are from one."""
    first = before[0]
    for result in before + after:
        if machine(result) != machine(first):
            return printable(
                f"{first.where} is from \"{first['cpu']}\" with {first['logical_cpus']} "
                f"logical CPUs, {result.where} from \"{result['cpu']}\" with "
                f"{result['logical_cpus']}")
    return None


def describe_machine(result):
    vm = ", VM" if result["is_vm"] else ""
    return (f"{printable(result['cpu'])} ({result['logical_cpus']} logical CPUs, "
            f"{result['mem_gb']:.1f} GB{vm})")


def describe_side(name, results):
    machines = list(dict.fromkeys(describe_machine(r) for r in results))
    runs = sum(r["runs"] for r in results)
    lines = f"{len(results)} line{'s' if len(results) != 1 else ''}"
    return (f"{printable(name)}: {lines}, {runs} run{'s' if runs != 1 else ''}; "
            f"{'; '.join(machines)}")


def format_report(before_name, before, after_name, after, rows):
    out = [
        f"{'Before':<7}{describe_side(before_name, before)}",
        f"{'After':<7}{describe_side(after_name, after)}",
    ]
    if len(before) > 1 or len(after) > 1:
        out.append("A side with several lines shows their median.")
    out.append("")
    out.append(f"{'Figure':<18}{'Before':>9}{'After':>9}{'Change':>9}  {'Noise':<15}Verdict")
    for row in rows:
        change = f"{row.change * 100:+.1f}%" if row.change is not None else "n/a"
        band = f"±{row.band.fraction * 100:.1f}% {row.band.source}"
        out.append(f"{row.name:<18}{row.before:>9.1f}{row.after:>9.1f}{change:>9}  "
                   f"{band:<15}{row.verdict}")
    out.append("")
    out.append("Noise bands:")
    for source in dict.fromkeys(row.band.source for row in rows):
        out.append(f"  {source}: {BAND_SOURCES[source]}")
    return "\n".join(out) + "\n"
