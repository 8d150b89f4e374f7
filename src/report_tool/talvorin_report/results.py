"""Reading files of talvorin JSON lines into result records.

A file may hold anything: lines copied by hand, a Windows console's CR LF line
ends, output of other programs. Every line that is not a usable result is
reported on standard error with its file and line number and skipped; the
others are used.
"""

from __future__ import annotations  # "X | None" in annotations before Python 3.10

import json
import math
import re
from dataclasses import dataclass, field
from datetime import datetime, timezone

# The members of the benchmark's JSON line and the Python types each must
# have. Figures with one decimal may arrive as integers after jq (30.0 -> 30).
NUMBER = (int, float)
MEMBERS = {
    "cpu": str,
    "logical_cpus": int,
    "mem_gb": NUMBER,
    "is_vm": bool,
    "score": NUMBER,
    "tier": str,
    "runs": int,
    "score_min": NUMBER,
    "score_max": NUMBER,
    "simplex_kips": NUMBER,
    "simplex_score": NUMBER,
    "gather_8mb_mlups": NUMBER,
    "gather_8mb_ns": NUMBER,
    "gather_score": NUMBER,
    "stream_mt_gbs": NUMBER,
    "stream_best_threads": int,
    "stream_1t_gbs": NUMBER,
    "stream_score": NUMBER,
    "l2_ns": NUMBER,
    "dram_ns": NUMBER,
}
TIERS = ("S", "A", "B", "C", "D")

# The figures that say how fast a machine is, as (member, name, whether a
# higher value is better). stream_best_threads is a count, not a speed.
FIGURES = (
    ("score", "Score", True),
    ("simplex_score", "Simplex score", True),
    ("gather_score", "Gather score", True),
    ("stream_score", "Bandwidth score", True),
    ("simplex_kips", "Simplex k-iter/s", True),
    ("gather_8mb_mlups", "Gather M/s", True),
    ("gather_8mb_ns", "8 MB latency ns", False),
    ("stream_mt_gbs", "Bandwidth GB/s", True),
    ("stream_1t_gbs", "Bandwidth 1T GB/s", True),
    ("l2_ns", "L2 latency ns", False),
    ("dram_ns", "DRAM latency ns", False),
)
# The composite and the three sub-scores, with the short names that tables
# and outlier reports use.
SCORES = (
    ("score", "score"),
    ("simplex_score", "simplex"),
    ("gather_score", "gather"),
    ("stream_score", "bandwidth"),
)

# Members that fleet collection adds beside the benchmark's own.
HOST_MEMBER = "host"
# What talvorin printed on standard error, as docs/fleet.md collects it: its
# lines joined with " | " in one string (line feeds are taken too), or an array
# of lines. Its note and warning lines are kept; other lines, such as ssh's own
# messages, are not talvorin's and are left out.
NOTES_MEMBER = "notes"
NOTES_SEPARATOR = re.compile(r" \| |\r?\n")
# The version of talvorin that made the line and the time, in UTC, that the
# recipes of docs/fleet.md add; a line without them, or with a time in
# another form, is still used, and only cannot be dated.
VERSION_MEMBER = "version"
TIME_MEMBER = "time"
TIME_FORMAT = "%Y-%m-%dT%H:%M:%SZ"
NOTE_PREFIX = "talvorin: note: "
WARNING_PREFIX = "talvorin: warning: "


@dataclass
class Result:
    """One usable JSON line, and where it came from."""

    where: str  # "file:line", for messages
    members: dict
    host: str | None = None
    notes: list = field(default_factory=list)
    warnings: list = field(default_factory=list)
    version: str | None = None
    time: datetime | None = None  # when the fleet recipe collected it, in UTC

    def __getitem__(self, name):
        return self.members[name]


class InputError(Exception):
    """A file that cannot be used at all: unreadable, empty, or without a result."""


def _reject_constant(name):
    # Python's parser accepts NaN and Infinity, which are not JSON.
    raise ValueError(f"{name} is not a JSON value")


def _member_problem(obj):
    """Why a parsed JSON value is not a benchmark result, or None."""
    if not isinstance(obj, dict):
        return "not a JSON object"
    for name, kind in MEMBERS.items():
        if name not in obj:
            return f"no member '{name}'"
        value = obj[name]
        # bool is a subclass of int in Python; true is not a count.
        if not isinstance(value, kind) or (kind is not bool and isinstance(value, bool)):
            return f"member '{name}' has the wrong type"
        if kind is not str and kind is not bool and (not math.isfinite(value) or value < 0):
            return f"member '{name}' is out of range"
    if obj["tier"] not in TIERS:
        return "member 'tier' is not one of S, A, B, C, D"
    if obj["logical_cpus"] < 1 or obj["runs"] < 1:
        return "member 'logical_cpus' or 'runs' is below 1"
    return None


def _string_list(value):
    if isinstance(value, str):
        return [line for line in NOTES_SEPARATOR.split(value) if line]
    if isinstance(value, list) and all(isinstance(item, str) for item in value):
        return value
    return None


def _messages(obj):
    """The notes and warnings a line carries, or a text saying why they are unusable."""
    notes, warnings = [], []
    lines = _string_list(obj.get(NOTES_MEMBER, []))
    if lines is None:
        return None, None, f"member '{NOTES_MEMBER}' is neither a string nor an array of strings"
    for line in lines:
        if line.startswith(NOTE_PREFIX):
            notes.append(line[len(NOTE_PREFIX):].strip())
        elif line.startswith(WARNING_PREFIX):
            warnings.append(line[len(WARNING_PREFIX):].strip())
    return notes, warnings, None


def _provenance(obj):
    """The version and the collection time a line carries, each None where it
    is missing or not in the recipes' form."""
    version = obj.get(VERSION_MEMBER)
    time = obj.get(TIME_MEMBER)
    try:
        when = datetime.strptime(time, TIME_FORMAT).replace(tzinfo=timezone.utc)
    except (TypeError, ValueError):
        when = None
    return (version if isinstance(version, str) and version else None), when


def _split_lines(data):
    """The file's lines as text, or as None where a line is not UTF-8. A file
    that starts with a UTF-16 byte order mark, as Windows PowerShell 5 writes
    with `>`, is read as UTF-16."""
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        lines = data.decode("utf-16", errors="replace").split("\n")
    else:
        if data.startswith(b"\xef\xbb\xbf"):
            data = data[3:]
        lines = []
        for raw in data.split(b"\n"):
            try:
                lines.append(raw.decode("utf-8"))
            except UnicodeDecodeError:
                lines.append(None)
    if lines and lines[-1] == "":
        lines.pop()  # what follows the line feed that ends the last line
    return lines


def parse_results(name, data, warn, need_host=False):
    """The usable results in data (a file's bytes); warn(message) is called
    once for each line that is skipped or read with a repair."""
    results = []
    for number, line in enumerate(_split_lines(data), start=1):
        where = f"{name}:{number}"
        if line is None:
            warn(f"{where}: not UTF-8 text; skipped")
            continue
        if not line.strip():
            warn(f"{where}: blank line; skipped")
            continue
        if line.endswith("\r"):
            # Windows writes CR LF; the line is still good.
            warn(f"{where}: Windows line end (CR LF); read without the CR")
            line = line[:-1]
        try:
            obj = json.loads(line, parse_constant=_reject_constant)
        except json.JSONDecodeError as error:
            warn(f"{where}: not JSON ({error.msg}); skipped")
            continue
        except ValueError as error:
            warn(f"{where}: not JSON ({error}); skipped")
            continue
        except RecursionError:
            warn(f"{where}: not JSON (nested too deeply); skipped")
            continue
        problem = _member_problem(obj)
        if problem is None and need_host:
            host = obj.get(HOST_MEMBER)
            if not isinstance(host, str) or not host:
                problem = f"no member '{HOST_MEMBER}' naming the machine"
        if problem is None:
            notes, warnings, problem = _messages(obj)
        if problem is not None:
            warn(f"{where}: not a talvorin result ({problem}); skipped")
            continue
        host = obj.get(HOST_MEMBER) if isinstance(obj.get(HOST_MEMBER), str) else None
        results.append(Result(where, {k: obj[k] for k in MEMBERS}, host, notes, warnings,
                              *_provenance(obj)))
    return results
    return results


def read_results(path, warn, need_host=False):
    """The usable results of one file; InputError when there are none."""
    try:
        with open(path, "rb") as stream:
            data = stream.read()
    except OSError as error:
        raise InputError(f"cannot read {path}: {error.strerror}") from error
    if not data:
        raise InputError(f"{path} is empty")
    results = parse_results(path, data, warn, need_host)
    if not results:
        raise InputError(f"{path} holds no talvorin result line")
    return results
