"""A calibration: how much solver speed a score ratio means on one fleet.
validate --write-calibration writes the log-log slope of solver speed on the
composite over a fleet's configurations; compare and fleet --calibration read
it and show a score ratio raised to it, with its interval, as the solver-speed
ratio to expect. The file is one JSON object; talvorin-report(1) describes it."""

import json
import math
from dataclasses import dataclass

from .results import InputError, decode_line, read_input
from .terminal import cut, printable

KIND = "talvorin-report calibration"
FORMAT_VERSION = 1
FIT = ("least squares of log solver speed on log score over the configurations' medians, "
       "Student t interval")
# Below this many configurations the slope's t interval rests on fewer than 8
# degrees of freedom and on residuals that so few points cannot show to be
# normal: the file is written, but it and the reports say so.
MIN_CONFIGURATIONS = 10


@dataclass
class Calibration:
    slope: float
    low: float
    high: float
    confidence: float
    solver: str  # as the reports name it: solver or command, and version
    method: str | None
    instances: list
    configurations: int

    @property
    def enough(self):
        return self.configurations >= MIN_CONFIGURATIONS


def calibration_json(joined, slope, confidence):
    """The calibration of a validated fleet as one JSON line; slope None
    (too few configurations, or one score for all) writes null figures."""
    setup = joined.setup
    return json.dumps({
        "kind": KIND,
        "solver": setup["solver"], "solver_version": setup["solver_version"],
        "command": setup["command"], "method": setup["method"],
        "instances": setup["instances"],
        "configurations": len(joined.configurations), "hosts": len(joined.hosts),
        "slope": None if slope is None else slope.value,
        "interval": None if slope is None else [slope.low, slope.high],
        "confidence": confidence, "fit": FIT,
        "enough": slope is not None and len(joined.configurations) >= MIN_CONFIGURATIONS,
        "format_version": FORMAT_VERSION,
    }, ensure_ascii=True, allow_nan=False) + "\n"


def shortfall(configurations, slope):
    """What is wrong with a calibration of this many configurations, for
    standard error; None when nothing is."""
    if slope is None:
        return (f"{configurations} configuration{'' if configurations == 1 else 's'} give no "
                "slope (3 or more with different scores do); the file holds none")
    if configurations < MIN_CONFIGURATIONS:
        return (f"the slope's interval rests on {configurations} configurations; from "
                f"{MIN_CONFIGURATIONS} on it means something")
    return None


def _finite(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(
        value)


def _named(obj):
    solver = obj.get("command") if obj.get("solver") == "command" else obj.get("solver")
    version = obj.get("solver_version")
    return cut(f"{solver} {version}" if isinstance(version, str) and version else str(solver),
               80)


def read_calibration(path):
    """The calibration in path; InputError naming what is wrong."""
    name, data = read_input(path)
    problems: list[str] = []
    decoded = decode_line(printable(name), data.decode("utf-8", errors="replace").strip(),
                          problems.append)
    obj = decoded[0] if decoded is not None else None
    if not isinstance(obj, dict) or obj.get("kind") != KIND:
        raise InputError(f"{printable(name)} is not a calibration that validate "
                         "--write-calibration wrote")
    if obj.get("format_version") != FORMAT_VERSION:
        raise InputError(f"{printable(name)} is a calibration of another format version; "
                         "write it again with this validate --write-calibration")
    interval = obj.get("interval")
    if obj.get("slope") is None:
        raise InputError(f"{printable(name)} holds no slope: its fleet had too few "
                         "configurations with different scores")
    if not (_finite(obj.get("slope")) and isinstance(interval, list) and len(interval) == 2
            and all(map(_finite, interval)) and interval[0] <= obj["slope"] <= interval[1]
            and _finite(obj.get("confidence")) and isinstance(obj.get("configurations"), int)
            and isinstance(obj.get("instances"), list)):
        raise InputError(f"{printable(name)}: a calibration whose slope, interval, confidence, "
                         "configurations or instances are not what validate writes")
    method = obj.get("method")
    return Calibration(float(obj["slope"]), float(interval[0]), float(interval[1]),
                       float(obj["confidence"]), _named(obj),
                       cut(method) if isinstance(method, str) else None,
                       obj["instances"], obj["configurations"])


def expected_ratio(calibration, score_ratio):
    """The solver-speed ratio to expect for a score ratio, and its interval:
    score_ratio raised to the slope and to each end of its interval."""
    ends = [score_ratio ** calibration.low, score_ratio ** calibration.high]
    return score_ratio ** calibration.slope, min(ends), max(ends)


def describe(calibration):
    """The calibration in a few words, for the reports."""
    what = f"{calibration.solver}" + (f" {calibration.method}" if calibration.method else "")
    instances = len(calibration.instances)
    return (f"{what} on {instances} instance{'' if instances == 1 else 's'}: slope "
            f"{calibration.slope:.2f} [{calibration.low:.2f}, {calibration.high:.2f}] over "
            f"{calibration.configurations} configurations"
            + ("" if calibration.enough else
               f", fewer than the {MIN_CONFIGURATIONS} its interval needs"))
