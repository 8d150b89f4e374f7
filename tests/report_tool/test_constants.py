"""What the package holds of the benchmark and of the documents, checked
against them: the tier floors in the scoring code and the docs, the noise
bands in the methodology's table, the fleet rule in its guide, and the
starts of the notes that say a figure is not the machine's."""

import re

from support import SOURCE_DIR

from talvorin_report import fleet, noise
from talvorin_report.results import TIER_FLOORS, TIERS


def text(path):
    return (SOURCE_DIR / path).read_text(encoding="utf-8")


def test_the_tier_floors_are_the_benchmarks():
    scoring = re.findall(r'if \(score >= (\d+)\) return "([A-Z])";', text("src/driver/scoring.cpp"))
    assert [(tier, float(floor)) for floor, tier in scoring] == list(TIER_FLOORS)
    assert TIERS == tuple(tier for tier, _ in TIER_FLOORS) + ("D",)
    floors = [f"{floor:g}" for _, floor in TIER_FLOORS]
    manual = ", ".join(f"{tier} from {floor}" for (tier, _), floor in zip(TIER_FLOORS, floors))
    assert f"{manual}, D below {floors[-1]}." in text("docs/talvorin.1")
    assert f"fixed thresholds ({', '.join(reversed(floors))})" in text("docs/methodology.md")
    # The table that explains the tiers, wherever the documents keep it.
    table = f"| {TIER_FLOORS[0][0]} | {floors[0]} and above |"
    assert any(table in path.read_text(encoding="utf-8")
               for path in [SOURCE_DIR / "README.md", *(SOURCE_DIR / "docs").glob("*.md")])


def test_the_noise_bands_are_the_methodologys():
    section = text("docs/methodology.md").split("### The noise bands of talvorin-report")[1]
    table = {}
    for members, percent in re.findall(r"^\| (`.+`) \| (\d+) % \|$", section, re.M):
        for member in re.findall(r"`([a-z0-9_]+)`", members):
            table[member] = int(percent) / 100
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


def test_the_disturbing_notes_are_the_benchmarks():
    notes = text("src/driver/notes.cpp")
    for start, _ in noise.DISTURBANCES:
        assert f'"talvorin: note: {start}' in notes
