"""Reading files of talvorin JSON lines into result records.

A file may hold anything: lines copied by hand, a Windows console's CR LF line
ends, output of other programs. Every line that is not a usable result is
reported on standard error with its file and line number and skipped; the
others are used.
"""

import collections
import os
import json
import re
import sys
from datetime import datetime, timezone

from .terminal import printable

# The members of the benchmark's JSON line and the Python types each must
# have. Figures with one decimal may arrive as integers after jq (30.0 -> 30).
NUMBER = (int, float)
MEMBERS: "dict[str, type | tuple[type, ...]]" = {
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
# Members added to the line since, at its end: lines written before them
# lack them, so a line is read without them, and they are not required.
LATER_MEMBERS: "dict[str, type | tuple[type, ...]]" = {
    "disturbed": list,
    "format_version": int,
}
TIERS = ("S", "A", "B", "C", "D")
# The lowest score of each tier but the last, as the benchmark rates them.
TIER_FLOORS = (("S", 200.0), ("A", 140.0), ("B", 95.0), ("C", 65.0))
# No figure of the benchmark comes near this; a larger one is not a
# measurement, and sums of such figures would overflow to infinity.
LARGEST_FIGURE = 1e12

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
# TIME_FORMAT as a pattern: strptime is the slowest step of reading a line,
# and a history may hold a million of them.
TIME_PATTERN = re.compile(r"(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z", re.ASCII)
# The kinds of disturbance the program itself names, in lines that carry them:
# "busy", "quota", "affinity", "memory_limit"; a line without the member is
# judged by the text of its notes.
DISTURBED_MEMBER = "disturbed"
NOTE_PREFIX = "talvorin: note: "
WARNING_PREFIX = "talvorin: warning: "


class Result:
    """One usable JSON line, and where it came from. Slots, because a fleet
    file may hold a million of them."""

    __slots__ = ("where", "members", "host", "notes", "warnings", "version", "time", "disturbed")

    def __init__(self, where, members, host=None, notes=(), warnings=(), version=None,
                 time=None, disturbed=None):
        self.where = where  # "file:line", for messages
        self.members = members
        self.host = host
        self.notes = list(notes)
        self.warnings = list(warnings)
        self.version = version
        self.time = time  # when the fleet recipe collected it, in UTC
        self.disturbed = disturbed  # the line's own list of disturbances, or None

    def __getitem__(self, name):
        return self.members[name]


class InputError(Exception):
    """A file that cannot be used at all: unreadable, empty, or without a result."""


def tier_for_score(score):
    return next((tier for tier, floor in TIER_FLOORS if score >= floor), TIERS[-1])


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
        if kind is not str and kind is not bool and not 0 <= value <= LARGEST_FIGURE:
            # Compared as they are: an integer of 400 digits has no float.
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
    match = TIME_PATTERN.fullmatch(time) if isinstance(time, str) else None
    try:
        year, month, day, hour, minute, second = map(int, match.groups()) if match else ()
        when = datetime(year, month, day, hour, minute, second, tzinfo=timezone.utc)
    except ValueError:  # no match, or no such day
        when = None
    return (version if isinstance(version, str) and version else None), when


def split_lines(data):
    """The file's lines as text, or as None where a line is not UTF-8, one at
    a time. A file that starts with a UTF-16 byte order mark, as Windows
    PowerShell 5 writes with `>`, is read as UTF-16."""
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        text = data.decode("utf-16", errors="replace")
        start = 0
        while start < len(text):
            end = text.find("\n", start)
            end = len(text) if end < 0 else end
            yield text[start:end]
            start = end + 1
        return
    start = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    while start < len(data):
        end = data.find(b"\n", start)
        end = len(data) if end < 0 else end
        try:
            yield data[start:end].decode("utf-8")
        except UnicodeDecodeError:
            yield None
        start = end + 1


def _object_with_repeats(pairs):
    """A JSON object as a dict; the names it held more than once are kept
    aside for a warning (the last value counts, as in Python's parser)."""
    obj = dict(pairs)
    if len(obj) < len(pairs):
        counts = collections.Counter(name for name, _ in pairs)
        obj[_REPEATED] = sorted(name for name, count in counts.items() if count > 1)
    return obj


# Where _object_with_repeats leaves the repeated names: no JSON text can make
# a name that is not a string.
_REPEATED = ("repeated",)


def _doubts(obj, repeated):
    """What is suspicious but usable in a result."""
    said = []
    if repeated:
        said.append("member " + ", ".join(f"'{printable(n)}'" for n in repeated[:5])
                    + " given more than once; the last value is used")
    expected = {tier_for_score(obj["score"] - 0.05), tier_for_score(obj["score"] + 0.05)}
    if obj["tier"] not in expected:
        said.append(f"tier {obj['tier']} does not match the score {obj['score']:.1f} "
                    f"(tier {tier_for_score(obj['score'])})")
    return said


# How a line from `talvorin --json` gets the name of its machine.
ADD_HOST = ("add the machine's name to each line, e.g. jq -c --arg host NAME "
            "'. + {host: $host}', as docs/fleet.md shows")


def _host_problem(host):
    """What is wrong with a line's host member, or None."""
    if not isinstance(host, str) or not host:
        return f"without a member '{HOST_MEMBER}' naming the machine"
    if not host.strip():
        return f"whose member '{HOST_MEMBER}' is blank"
    return None


# One decoder for every line: json.loads would make a new one each time.
_DECODER = json.JSONDecoder(parse_constant=_reject_constant,
                            object_pairs_hook=_object_with_repeats)


def decode_line(where, line, warn):
    """The JSON value of one line of text, the names it held more than once,
    and whether it ended in a Windows CR; None when it is not JSON, after
    warn(message) said why it is skipped. Every reader of JSON lines reads
    through this one."""
    if line is None:
        warn(f"{where}: not UTF-8 text; skipped")
        return None
    if not line.strip():
        warn(f"{where}: blank line; skipped")
        return None
    crlf = line.endswith("\r")
    if crlf:
        line = line[:-1]
    try:
        obj = _DECODER.decode(line)
    except json.JSONDecodeError as error:
        warn(f"{where}: not JSON ({error.msg}); skipped")
        return None
    except ValueError as error:
        # NaN, or an integer of more digits than Python converts.
        warn(f"{where}: not JSON ({error}); skipped")
        return None
    except RecursionError:
        warn(f"{where}: not JSON (nested too deeply); skipped")
        return None
    repeated = obj.pop(_REPEATED, None) if isinstance(obj, dict) else None
    return obj, repeated, crlf


def parse_line(where, line, warn, need_host=False):
    """The result of one line of text, or None when it is not usable;
    warn(message) is called when it is skipped or read with a repair or a
    doubt."""
    decoded = decode_line(where, line, warn)
    if decoded is None:
        return None
    obj, repeated, crlf = decoded
    # Windows writes CR LF; the line is still good.
    said = ["Windows line end (CR LF); read without the CR"] if crlf else []
    problem = _member_problem(obj)
    host = obj.get(HOST_MEMBER) if problem is None else None
    if problem is None and need_host:
        hostless = _host_problem(host)
        if hostless is not None:
            warn(f"{where}: a talvorin result {hostless}; skipped ({ADD_HOST})")
            return None
    if problem is None:
        notes, warnings, problem = _messages(obj)
    disturbed = obj.get(DISTURBED_MEMBER) if problem is None else None
    if disturbed is not None and not (isinstance(disturbed, list)
                                      and all(isinstance(kind, str) for kind in disturbed)):
        problem = f"member '{DISTURBED_MEMBER}' is not an array of strings"
    if problem is not None:
        warn(f"{where}: not a talvorin result ({problem}); skipped")
        return None
    said += _doubts(obj, repeated)
    if said:
        warn(f"{where}: " + "; ".join(said))
    version, time = _provenance(obj)
    return Result(where, {k: obj[k] for k in MEMBERS}, host if isinstance(host, str) else None,
                  notes, warnings, version, time, disturbed)


def parse_results(name, data, warn, need_host=False):
    """The usable results in data (a file's bytes); warn(message) is called
    once for each line that is skipped or read with a repair or a doubt."""
    results = []
    for number, line in enumerate(split_lines(data), start=1):
        result = parse_line(f"{name}:{number}", line, warn, need_host)
        if result is not None:
            results.append(result)
    return results


STDIN = "-"
# Each input file is read whole, or line by line up to this many bytes; a
# larger one (or an endless one such as /dev/zero) is refused. 100,000 hosts'
# solves of the default suite, about 2.5 KB a line, take half of it, and the
# peak memory stays below 1 GB.
MAX_INPUT_BYTES = 512 << 20


def display_name(path):
    return "standard input" if path == STDIN else path


def read_input(path, limit=MAX_INPUT_BYTES):
    """The bytes of one file, or of standard input for "-", and the name that
    messages give it; InputError when it cannot be read, is empty, or holds
    more than limit bytes (an endless input such as /dev/zero)."""
    name = display_name(path)
    size = -1 if limit is None else limit + 1  # one byte more tells a larger file
    try:
        if path == STDIN:
            data = sys.stdin.buffer.read(size) if sys.stdin is not None else b""
        else:
            with open(path, "rb") as stream:
                data = stream.read(size)
    except OSError as error:
        raise InputError(f"cannot read {printable(path)}: {error.strerror}") from error
    if not data:
        raise InputError(f"{printable(name)} is empty")
    if limit is not None and len(data) > limit:
        raise InputError(f"{printable(name)} is larger than {limit >> 20} MiB, the limit for "
                         "one input")
    return name, data


def read_results(path, warn, need_host=False, limit=MAX_INPUT_BYTES):
    """The usable results of one file, or of standard input for "-";
    InputError when there are none."""
    name, data = read_input(path, limit)
    results = parse_results(name, data, warn, need_host)
    if not results:
        with_host = " with a host" if need_host else ""
        raise InputError(f"{printable(name)} holds no talvorin result line{with_host}")
    return results


def _too_large(name, what):
    return InputError(f"{printable(name)} {what} larger than {MAX_INPUT_BYTES >> 20} MiB, the "
                      "limit for one input")


def _stream_lines(name, stream):
    """The lines of a binary stream as split_lines gives them, read one at a
    time, so that a history of a million lines is never in memory whole,
    each with whether it ended in a line feed. InputError for a line longer
    than MAX_INPUT_BYTES (an endless one such as /dev/zero), or a UTF-16
    file larger than that, which is read whole."""
    first = stream.readline(MAX_INPUT_BYTES + 1)
    if first.startswith((b"\xff\xfe", b"\xfe\xff")):
        data = first + stream.read(MAX_INPUT_BYTES + 1 - len(first))
        if len(data) > MAX_INPUT_BYTES:
            raise _too_large(name, "is")
        yield from ((text, True) for text in split_lines(data))
        return
    if first.startswith(b"\xef\xbb\xbf"):
        first = first[3:]
    raw = first
    while raw:
        if len(raw) > MAX_INPUT_BYTES:
            raise _too_large(name, "has a line")
        try:
            yield raw.removesuffix(b"\n").decode("utf-8"), raw.endswith(b"\n")
        except UnicodeDecodeError:
            yield None, raw.endswith(b"\n")
        raw = stream.readline(MAX_INPUT_BYTES + 1)


def stream_results(path, warn, need_host=False):
    """The usable results of one file, or of standard input for "-", one at a
    time as they are read; InputError when there are none."""
    name = display_name(path)
    try:
        stream = sys.stdin.buffer if path == STDIN and sys.stdin is not None else (
            open(os.devnull if path == STDIN else path, "rb"))
    except OSError as error:
        raise InputError(f"cannot read {printable(path)}: {error.strerror}") from error
    found, empty = False, True
    try:
        for number, (line, ended) in enumerate(_stream_lines(name, stream), start=1):
            empty = False
            where = f"{name}:{number}"
            if not ended:
                # An append cut short (a full disk, a killed writer) leaves a
                # last line without its line feed; a whole one is still used.
                said: list[str] = []
                result = parse_line(where, line, said.append, need_host)
                if result is None:
                    warn(f"{where}: the last line is cut short (no line feed at its end, and "
                         "not a whole result); skipped")
                    continue
                for message in said:
                    warn(message)
            else:
                result = parse_line(where, line, warn, need_host)
            if result is not None:
                found = True
                yield result
    except OSError as error:
        raise InputError(f"cannot read {printable(path)}: {error.strerror}") from error
    finally:
        if path != STDIN or sys.stdin is None:
            stream.close()
    if empty:
        raise InputError(f"{printable(name)} is empty")
    if not found:
        with_host = " with a host" if need_host else ""
        raise InputError(f"{printable(name)} holds no talvorin result line{with_host}")
