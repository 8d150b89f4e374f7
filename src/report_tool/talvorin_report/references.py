"""Reference figures for hosts without a history of their own: each group's
medians and how far below them a host may be, written by `fleet
--write-references` and read by `health --references`."""

import json

from .fleet import MEMORY_TOLERANCE
from .health import Reference
from .noise import FROM_OPTION, Band
from .results import SCORES, InputError, LARGEST_FIGURE
from .terminal import printable

FORMAT = "talvorin-references"
FORMAT_VERSION = 1
SOURCE = "reference"


def references_json(groups):
    """The groups that have medians, as the references file holds them."""
    entries = []
    for group in groups:
        if not group.medians:
            continue
        entries.append({
            "cpu": group.cpu, "logical_cpus": group.logical_cpus,
            "mem_gb_low": group.mem_low, "mem_gb_high": group.mem_high,
            "hosts": len(group.hosts),
            "medians": {member: round(group.medians[member], 1) for member, _ in SCORES},
            "tolerance": {member: round(group.bands[member].fraction, 4)
                          for member, _ in SCORES},
        })
    document = {"format": FORMAT, "version": FORMAT_VERSION, "groups": entries}
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"


def _number(value, low, high):
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and low <= value <= high)


def _entry_problem(entry):
    if not isinstance(entry, dict):
        return "a group is not a JSON object"
    if not isinstance(entry.get("cpu"), str):
        return "a group has no cpu"
    # bool is an int in Python; true is not a count.
    if (not isinstance(entry.get("logical_cpus"), int) or isinstance(entry["logical_cpus"], bool)
            or entry["logical_cpus"] < 1):
        return "a group has no logical_cpus"
    if not all(_number(entry.get(name), 0, LARGEST_FIGURE) for name in ("mem_gb_low",
                                                                          "mem_gb_high")):
        return "a group has no mem_gb_low or mem_gb_high"
    for table, high in (("medians", LARGEST_FIGURE), ("tolerance", 0.99)):
        values = entry.get(table)
        if not isinstance(values, dict) or not all(_number(values.get(m), 0, high)
                                                   for m, _ in SCORES):
            return f"a group's {table} lack a score or hold one out of range"
    return None


def read_references(path):
    """The groups of a references file; InputError when it is not one."""
    try:
        with open(path, "rb") as stream:
            document = json.loads(stream.read(1 << 24).decode("utf-8"))
    except OSError as error:
        raise InputError(f"cannot read {printable(path)}: {error.strerror}") from error
    except (UnicodeDecodeError, ValueError, RecursionError) as error:
        raise InputError(f"{printable(path)} is not a references file (not JSON)") from error
    if not isinstance(document, dict) or document.get("format") != FORMAT:
        raise InputError(f"{printable(path)} is not a references file (no \"format\": "
                         f"\"{FORMAT}\")")
    if document.get("version") != FORMAT_VERSION:
        raise InputError(f"{printable(path)}: references version {FORMAT_VERSION} expected")
    groups = document.get("groups")
    if not isinstance(groups, list):
        raise InputError(f"{printable(path)} is not a references file (no groups)")
    for entry in groups:
        problem = _entry_problem(entry)
        if problem:
            raise InputError(f"{printable(path)} is not a references file ({problem})")
    return groups


def matcher(groups):
    """reference_for(result): the Reference of the group that result's
    machine belongs to (same cpu and logical_cpus, mem_gb within the group's
    range widened by the grouping's tolerance), or None."""
    def reference_for(result):
        for entry in groups:
            if (entry["cpu"] == result["cpu"] and entry["logical_cpus"] == result["logical_cpus"]
                    and entry["mem_gb_low"] / (1 + MEMORY_TOLERANCE) <= result["mem_gb"]
                    <= entry["mem_gb_high"] * (1 + MEMORY_TOLERANCE)):
                return Reference(tuple(float(entry["medians"][m]) for m, _ in SCORES),
                                 tuple(Band(float(entry["tolerance"][m]), FROM_OPTION)
                                       for m, _ in SCORES), SOURCE)
        return None
    return reference_for
