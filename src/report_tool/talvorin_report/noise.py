"""The noise band: how far a figure may move between runs on one machine
without anything having changed, as a fraction of its value."""

import math
import statistics
from dataclasses import dataclass

from .results import FIGURES
from .terminal import printable

# How far each figure moves between single runs of `talvorin --json` on one
# machine, (highest - lowest) / median: the repeatability that
# docs/methodology.md measures on its shared two-core virtual machine and
# lists in its table of noise bands (tests/report_tool/test_constants.py
# holds the two together). Used when the results hold no spread of their own
# (one run on each side, or a fleet's group too small for its own spread),
# and the narrowest band that a spread measured over a few runs may give.
REPEATABILITY = {
    "score": 0.20,
    "simplex_score": 0.25,
    "gather_score": 0.50,
    "stream_score": 0.30,
    "simplex_kips": 0.25,
    "gather_8mb_mlups": 0.50,
    "gather_8mb_ns": 0.50,
    "stream_mt_gbs": 0.30,
    "stream_1t_gbs": 0.30,
    "l2_ns": 0.30,
    "dram_ns": 0.30,
}

# Figures are written with one decimal, so two of them can differ by 0.1
# through rounding alone.
RESOLUTION = 0.1

# What the reports say of a band from REPEATABILITY.
FROM_DOCS_MEANS = "the repeatability measured in docs/methodology.md"

# Where a band came from, as the reports say it.
FROM_RUNS = "runs"  # the spread of several lines
FROM_RANGE = "range"  # score_min and score_max of a line made with --runs N
FROM_DOCS = "docs"  # REPEATABILITY
FROM_OPTION = "option"  # --noise
FROM_GROUP = "group"  # the spread of a fleet's group (its median absolute deviation)


# The notes with which talvorin says that a figure is not the machine's, by
# how each starts (after "talvorin: note: "), and the word the reports use.
# They serve lines without the "disturbed" member, which names the kinds itself.
DISTURBANCES = (
    ("the machine was busy", "busy"),
    ("a CPU quota of", "quota"),
    ("this process may use", "affinity"),
)
# The one note that says nothing of the figures: an argument talvorin ignored.
HARMLESS_NOTES = ("ignored \"",)
# Any other note: talvorin's manual says that a note means the figures may
# not be the machine's, so a note of a kind not known here counts too.
OTHER_NOTE = "note"


def disturbances(result):
    """The kinds of disturbance of a line: its "disturbed" member where it has
    one, else the kinds its notes name, in DISTURBANCES' order, then "note"
    for any other note not marked harmless."""
    if result.disturbed is not None:
        return list(dict.fromkeys(result.disturbed))
    kinds = [kind for start, kind in DISTURBANCES
             if any(note.startswith(start) for note in result.notes)]
    if any(not note.startswith(HARMLESS_NOTES)
           and not any(note.startswith(start) for start, _ in DISTURBANCES)
           for note in result.notes):
        kinds.append(OTHER_NOTE)
    return kinds


def count_disturbed(results):
    """How many of the results are disturbed, and "busy 3, quota 1" saying
    of which kinds (the known kinds first); (0, "") when none are."""
    kinds = [disturbances(r) for r in results]
    known = [kind for _, kind in DISTURBANCES]
    found = sorted({kind for line in kinds for kind in line},
                   key=lambda kind: (kind not in known, known.index(kind) if kind in known
                                     else 0, kind))
    counts = {kind: sum(kind in line for line in kinds) for kind in found}
    return (sum(1 for line in kinds if line),
            ", ".join(f"{printable(kind)} {n}" for kind, n in counts.items()))


@dataclass(frozen=True)
class Band:
    fraction: float
    source: str


def relative_spread(values):
    """(highest - lowest) / median; 0 when the median is 0."""
    middle = statistics.median(values)
    return (max(values) - min(values)) / middle if middle > 0 else 0.0


def score_range(result):
    """The composite's relative range over the runs of one line, or None
    for a single run."""
    if result["runs"] < 2 or result["score_max"] <= 0:
        return None
    return (result["score_max"] - result["score_min"]) / result["score_max"]


def measured_bands(results):
    """The bands that the results of one machine show by themselves: the
    spread of each figure over several lines, and for the composite also the
    range of any line made with --runs N. Figures without one are absent."""
    bands = {}
    if len(results) >= 2:
        for member, _, _ in FIGURES:
            bands[member] = Band(relative_spread([r[member] for r in results]), FROM_RUNS)
    ranges = [r for r in map(score_range, results) if r is not None]
    if ranges and ("score" not in bands or max(ranges) > bands["score"].fraction):
        bands["score"] = Band(max(ranges), FROM_RANGE)
    return bands


def compare_bands(before, after, option=None):
    """One band per figure for comparing two sets of results: the wider of
    what the two sides measured, but never narrower than the repeatability
    figure (two runs that happen to agree prove no steadiness); --noise
    (option, a fraction) overrides all."""
    if option is not None:
        return {member: Band(option, FROM_OPTION) for member, _, _ in FIGURES}
    sides = (measured_bands(before), measured_bands(after))
    bands = {}
    for member, _, _ in FIGURES:
        widest = max((side[member] for side in sides if member in side),
                     key=lambda band: band.fraction, default=None)
        if widest is None or widest.fraction <= REPEATABILITY[member]:
            widest = Band(REPEATABILITY[member], FROM_DOCS)
        bands[member] = widest
    return bands


def beyond_noise(reference, value, band):
    """Whether value differs from reference by more than the band allows, as
    a fraction of reference: for a fleet's hosts below their group's median."""
    return abs(value - reference) > max(band.fraction * reference, RESOLUTION)


def beyond_noise_both_ways(before, after, band):
    """Whether after differs from before by more than the band, on a log
    scale: halving and doubling are the same distance, and a band of 100 %
    still lets a fall to a tenth show."""
    if abs(after - before) <= RESOLUTION:
        return False
    if before <= 0 or after <= 0:
        return True
    return abs(math.log(after / before)) > math.log1p(band.fraction)
