"""talvorin-solve's JSON lines as validate reads them: the host and machine
of each, what it ran, and its geometric-mean time. Lines are read and
decoded by the package's one reader of JSON lines (results.py)."""

import json
from dataclasses import dataclass

from .results import (DISTURBED_MEMBER, LARGEST_FIGURE, InputError, decode_line, read_input,
                      split_lines)
from .terminal import cut, printable

# What a solve line holds that must be the same on every host to compare
# them; a member a line lacks counts as one more value (null).
SETUP_MEMBERS = ("solver", "solver_version", "command", "method", "repeat", "jobs")


@dataclass(slots=True)
class Solve:
    """One talvorin-solve line: its host and machine, what it ran, and its
    geometric-mean time."""
    where: str
    host: str
    cpu: str
    logical_cpus: int
    setup: tuple  # SETUP_MEMBERS and the instances' names, each as JSON text
    iterations: tuple  # per instance, None where the solver gives none
    geomean_s: float
    disturbed: bool  # its figures are not the machine's, as it says itself

    def setup_member(self, member):
        """The value of one of SETUP_MEMBERS, as the line gave it."""
        return json.loads(self.setup[SETUP_MEMBERS.index(member)])


def _count(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _solve_problem(obj):
    """Why a parsed line is not a usable talvorin-solve result, or None."""
    if not isinstance(obj, dict):
        return "not a JSON object"
    host = obj.get("host")
    if not isinstance(host, str) or not host.strip():
        return "no member 'host' naming the machine"
    if not isinstance(obj.get("cpu"), str) or not _count(obj.get("logical_cpus")):
        return "no members 'cpu' and 'logical_cpus' naming the processor"
    instances = obj.get("instances")
    if not isinstance(instances, list) or not instances or not all(
            isinstance(i, dict) and isinstance(i.get("name"), str)
            and (i.get("iterations") is None or _count(i["iterations"])) for i in instances):
        return "no member 'instances' listing named instances"
    # A mean over the instances that succeeded compares only with one over
    # the same instances; a line whose instances did not all succeed says so.
    for instance in instances:
        outcome = instance.get("outcome", "ok")
        if outcome != "ok":
            return f"instance {cut(instance['name'])} did not succeed: {cut(str(outcome))}"
    disturbed = obj.get(DISTURBED_MEMBER)
    if disturbed is not None and not (isinstance(disturbed, list)
                                      and all(isinstance(kind, str) for kind in disturbed)):
        return f"member '{DISTURBED_MEMBER}' is not an array of strings"
    mean = obj.get("geomean_s")
    if mean is None:
        return "no geometric mean (an objective check failed)"
    # Compared as it is: an integer of 400 digits has no float.
    if isinstance(mean, bool) or not isinstance(mean, (int, float)) or not (
            0 < mean <= LARGEST_FIGURE):
        return "member 'geomean_s' is not a positive number"
    return None


def _disturbed(obj):
    """Whether a line's figures are not the machine's: by its own list of
    disturbances where it has one, else by an instance that ran busy. (The
    program prints no note on standard error that says so.)"""
    kinds = obj.get(DISTURBED_MEMBER)
    if kinds is not None:
        return bool(kinds)
    return any(instance.get("busy") is True for instance in obj["instances"])


def parse_solves(name, data, warn):
    """The usable talvorin-solve lines in data (a file's bytes)."""
    solves = []
    for number, text in enumerate(split_lines(data), start=1):
        where = f"{name}:{number}"
        decoded = decode_line(where, text, warn)
        if decoded is None:
            continue
        obj = decoded[0]
        problem = _solve_problem(obj)
        if problem is not None:
            warn(f"{where}: not a talvorin-solve result ({problem}); skipped")
            continue
        names = [i["name"] for i in obj["instances"]]
        setup = tuple(json.dumps(obj.get(m), sort_keys=True) for m in SETUP_MEMBERS)
        solves.append(Solve(where, obj["host"], obj["cpu"], obj["logical_cpus"],
                            setup + (json.dumps(names),),
                            tuple(i.get("iterations") for i in obj["instances"]),
                            float(obj["geomean_s"]),
                            _disturbed(obj)))
    return solves


def read_solves(path, warn):
    name, data = read_input(path)
    name = printable(name)
    solves = parse_solves(name, data, warn)
    if not solves:
        raise InputError(f"{name} holds no talvorin-solve result line with a host")
    return solves
