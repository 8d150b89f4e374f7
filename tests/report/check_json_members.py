"""Checks talvorin-report and the documentation against the JSON line's
members as the product lists them (print_constants), so that a member
added, renamed or moved in C++ fails here, with the unit tests.

    check_json_members.py PRINT_CONSTANTS SOURCE_DIR
"""

import json
import re
import subprocess
import sys
from pathlib import Path

import talvorin_report.noise as noise
import talvorin_report.results as results

# The Python types talvorin-report accepts for each kind of value; a number
# with one decimal may arrive as an integer after jq (30.0 -> 30).
PYTHON_TYPES = {
    "text": str,
    "integer": int,
    "decimal": (int, float),
    "boolean": bool,
    "list": list,
}

# Files that state how many members the line has, as "N members".
COUNTED = ("docs/usage.md", "docs/talvorin.1", "docs/windows-readme.txt")
# Files that state how many members talvorin-report requires of a line.
COUNTED_REQUIRED = ("docs/talvorin-report.1",)


def product_members(program):
    printed = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    return [(member["name"], member["kind"]) for member in json.loads(printed)["json_members"]]


def example_keys(text):
    """The member names of the first JSON line in text, in order."""
    start = text.index('{"cpu"')
    line = text[start:text.index("}", start) + 1]
    return list(json.loads(line.replace("\n", "").replace("\\-", "-")))


def manual_names(manual):
    """The member names the manual page's JSON line section lists, in order."""
    section = manual[manual.index(".SS JSON line"):]
    section = section[:section.index("\n.PP")]
    # Each member is the tag line after a .TP, set in bold.
    tags = re.findall(r"^\.TP.*\n\.BR? (.+)$", section, re.M)
    return [name for tag in tags for name in re.findall(r"[a-z0-9_]+", tag)]


def main(program, source_dir):
    source = Path(source_dir)
    members = product_members(program)
    names = [name for name, _ in members]
    problems = []

    def agree(what, found, wanted):
        if found != wanted:
            problems.append(f"{what}: {found!r}\n  product: {wanted!r}")

    # Lines written before the later members lack them, so the reader
    # requires only the first ones.
    known = {**results.MEMBERS, **results.LATER_MEMBERS}
    agree("talvorin_report.results.MEMBERS and LATER_MEMBERS", list(known), names)
    for name, kind in members:
        accepted = known.get(name)
        if accepted is not None and accepted != PYTHON_TYPES[kind]:
            problems.append(f"MEMBERS[{name!r}] is {accepted!r}, the product writes {kind}")
    decimals = [name for name, kind in members if kind == "decimal"]
    figures = [figure[0] for figure in results.FIGURES]
    agree("FIGURES that are not numbers with one decimal",
          [name for name in figures if name not in decimals], [])
    agree("REPEATABILITY's members", sorted(noise.REPEATABILITY), sorted(figures))

    usage = (source / "docs/usage.md").read_text(encoding="utf-8")
    agree("docs/usage.md's example", example_keys(usage), names)
    listed = usage[usage.index("in this order and"):]
    listed = listed[:listed.index(".\n")]
    agree("docs/usage.md's list", re.findall(r"`([a-z0-9_]+)`", listed), names)
    manual = (source / "docs/talvorin.1").read_text(encoding="utf-8")
    agree("docs/talvorin.1's example", example_keys(manual), names)
    agree("docs/talvorin.1's list", manual_names(manual), names)
    for paths, count in ((COUNTED, len(names)), (COUNTED_REQUIRED, len(results.MEMBERS))):
        for path in paths:
            text = (source / path).read_text(encoding="utf-8")
            counts = [int(n) for n in re.findall(r"(\d+) members", text)]
            agree(f"{path}'s count of members", counts or "none", [count] * max(len(counts), 1))

    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
