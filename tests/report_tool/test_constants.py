"""What the package and the documents hold of the benchmark, checked against
the constants that the built program print_constants prints from the code
that uses them (tier floors, warning thresholds, busy limits, the runs'
noise band, the kinds of disturbance); and what the package holds of the
documents alone: the noise bands in the methodology's table and the fleet
rule in its guide."""

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

from support import SOURCE_DIR

from talvorin_report import fleet, noise
from talvorin_report.results import TIER_FLOORS, TIERS


def text(path):
    return (SOURCE_DIR / path).read_text(encoding="utf-8")


def flat(path):
    """A document with its line breaks as blanks, for phrases that wrap."""
    return " ".join(text(path).split())


@pytest.fixture(scope="module")
def product():
    build = os.environ.get("TALVORIN_BUILD_DIR")
    if not build:
        pytest.fail("TALVORIN_BUILD_DIR is not set: run this through ctest, or set it to a "
                    "build directory that holds tests/report/print_constants")
    program = Path(build) / "tests" / "report" / "print_constants"
    if not program.is_file():
        pytest.fail(f"{program} is missing: build the print_constants target")
    printed = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    return json.loads(printed)


def percent(fraction):
    return f"{fraction * 100:g} %"


def test_the_tier_floors_are_the_benchmarks(product):
    assert list(TIER_FLOORS) == [(tier, floor) for tier, floor in product["tier_floors"]]
    assert TIERS == tuple(tier for tier, _ in TIER_FLOORS) + (product["lowest_tier"],)
    floors = [f"{floor:g}" for _, floor in TIER_FLOORS]
    listed = ", ".join(f"{tier} from {floor}" for (tier, _), floor in zip(TIER_FLOORS, floors))
    lowest = product["lowest_tier"]
    assert f"{listed}, {lowest} below {floors[-1]}." in text("docs/talvorin.1")
    assert f"({listed}, {lowest} below)" in flat("README.md")
    assert f"fixed thresholds ({', '.join(reversed(floors))})" in text("docs/methodology.md")
    assert f"| {TIER_FLOORS[0][0]} | {floors[0]} and above |" in text("docs/usage.md")


def test_the_warning_thresholds_are_the_benchmarks(product):
    warnings = product["warnings"]
    clock = warnings["low_memory_clock_mts"]
    bandwidth = f"{warnings['low_bandwidth_gbs']:g}"
    latency = f"{warnings['high_gather_latency_ns']:g}"
    usage = text("docs/usage.md")
    assert f"| `--ram-mhz=` between 1 and {clock} |" in usage
    assert f"| best bandwidth below {bandwidth} GB/s |" in usage
    assert f"| 8 MB latency above {latency} ns |" in usage
    manual = text("docs/talvorin.1")
    assert f"was between 1 and {clock}:" in manual
    assert f"below {bandwidth}\\~GB/s" in manual
    assert f"above {latency}\\~ns" in manual
    readme = text("docs/windows-readme.txt")
    assert f"the best bandwidth is below {bandwidth} GB/s" in readme
    assert f"the 8 MB latency is above {latency} ns" in readme


def test_the_busy_limits_are_the_programs(product):
    kernel = product["busy_share_below"]["kernel"]
    solve = product["busy_share_below"]["solve"]
    usage = text("docs/usage.md")
    assert re.search(rf"^\| `talvorin` \| .+ \| {percent(kernel)} \|$", usage, re.M)
    assert re.search(rf"^\| `talvorin-solve` \| .+ \| {percent(solve)} \|$", usage, re.M)
    assert f"less than {percent(kernel)} of its wall time" in usage
    assert f"is below {kernel:g} the note names that kernel" in flat("docs/methodology.md")
    assert f"less than {percent(solve)} of a processor" in flat("docs/solve.md")


def test_the_runs_noise_band_is_the_scores(product):
    band = product["runs_score_band"]
    assert noise.REPEATABILITY["score"] == band
    usage = flat("docs/usage.md")
    assert f"over more than {percent(band)}, it prints one more note" in usage
    assert f"more than the {percent(band)} that runs of one quiet machine differ by" in usage
    assert f"over more than {band * 100:g}\\~%:" in flat("docs/talvorin.1")


def test_the_disturbances_are_the_benchmarks(product):
    kinds = {d["note_start"]: d["kind"] for d in product["disturbances"]}
    assert dict(noise.DISTURBANCES) == kinds
    usage = text("docs/usage.md")
    for start, kind in kinds.items():
        assert f"| `{kind}` | `talvorin: note: {start}` |" in usage


def test_the_noise_bands_are_the_methodologys():
    section = text("docs/methodology.md").split("### The noise bands of talvorin-report")[1]
    table = {}
    for members, percent_text in re.findall(r"^\| (`.+`) \| (\d+) % \|$", section, re.M):
        for member in re.findall(r"`([a-z0-9_]+)`", members):
            table[member] = int(percent_text) / 100
    assert table == noise.REPEATABILITY


def test_the_fleet_rule_is_its_guides():
    guide = " ".join(text("docs/fleet.md").split())
    words = {3: "three", 10: "ten"}
    for said in (f"within {fleet.MEMORY_TOLERANCE * 100:g} %",
                 f"group of at least {words[fleet.MIN_GROUP]}",
                 f"group of {words[fleet.MIN_SPREAD_GROUP]} or more",
                 f"{words[int(fleet.SPREAD_DEVIATIONS)]} times its median absolute deviation "
                 f"(scaled by {fleet.MAD_TO_DEVIATION}",
                 f"at least {fleet.MIN_SPREAD_BAND * 100:g} %"):
        assert said in guide
