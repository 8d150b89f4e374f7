"""Before and after: the figures of two sets of results from one machine, the
change and whether it is larger than the noise.

With enough lines on each side, a Mann-Whitney U test over the lines decides
(rank-based: it assumes no shape of the noise, and one wild run does not sway
it), with a confidence interval of the change from the same ranks. With too
few lines for the test to reach the level asked for, a noise band decides."""

from __future__ import annotations  # "X | None" in annotations before Python 3.10

import bisect
import json
import math
import statistics
from dataclasses import dataclass

from . import calibration as calibrations
from . import noise, packages
from .results import FIGURES
from .terminal import cut, printable

BETTER = "better"
WORSE = "worse"
WITHIN_NOISE = "within noise"

DEFAULT_ALPHA = 0.05
# Below this many lines a side the test rarely sees a change of a few
# percent; the report says so.
RECOMMENDED_RUNS = 9

TEST = "mann-whitney"  # how a verdict was reached, beside the band sources

# What each source of a noise band means, as the report's last lines say it.
BAND_SOURCES = {
    noise.FROM_RUNS: "the figure's spread over the lines of a file, the wider of the two files",
    noise.FROM_RANGE: "the range of the score over the runs of --runs (score_min to score_max)",
    noise.FROM_DOCS: f"{noise.FROM_DOCS_MEANS}, as the sides have too few runs to measure a "
    "wider spread of their own",
    noise.FROM_OPTION: "--noise",
}


@dataclass
class Row:
    member: str
    name: str
    before: float
    after: float
    change: float | None  # a fraction of before; None when before is 0
    verdict: str
    band: noise.Band | None = None  # when a band decided
    p_value: float | None = None  # when the test decided
    interval: tuple | None = None  # the change's confidence interval, as fractions
    # Why the verdict is within noise although the test's p is below alpha
    why: str | None = None


def _mannwhitneyu():
    try:
        from scipy.stats import mannwhitneyu
    except ImportError as error:
        raise packages.MissingPackage("the Mann-Whitney test", packages.SCIPY) from error
    return mannwhitneyu


def alpha_reachable(n_before, n_after, alpha):
    """Whether the two-sided exact test can reach alpha at all: its smallest
    p-value, when every line of one side beats every line of the other, is
    2 / C(n_before + n_after, n_before). Three lines a side never get below
    0.1."""
    return n_before >= 2 and n_after >= 2 and 2 / math.comb(n_before + n_after, n_before) < alpha


# The pairs of lines that the interval and the shift look at grow as the
# product of the two sides; beyond this many, each side is thinned to evenly
# spaced order statistics, which keeps its distribution.
MAX_PAIRS = 250_000


def thinned(values):
    """values, sorted, or at most sqrt(MAX_PAIRS) of them at evenly spaced ranks."""
    ordered = sorted(values)
    keep = math.isqrt(MAX_PAIRS)
    if len(ordered) <= keep:
        return ordered
    return [ordered[i * (len(ordered) - 1) // (keep - 1)] for i in range(keep)]


def _two_sided_p(mannwhitneyu, before, after):
    p = mannwhitneyu(before, after, alternative="two-sided").pvalue
    return 1.0 if math.isnan(p) else float(p)  # NaN: every line the same


def _first_accepted(grid, accepted, low, high):
    """The smallest index in low..high whose shift the test accepts, grid[high]
    being accepted: its p-value rises towards the estimate, so bisection finds it."""
    while low < high:
        middle = (low + high) // 2
        if accepted(grid[middle]):
            high = middle
        else:
            low = middle + 1
    return high


def _last_accepted(grid, accepted, low, high):
    """The largest index in low..high whose shift the test accepts, grid[low]
    being accepted."""
    while low < high:
        middle = (low + high + 1) // 2
        if accepted(grid[middle]):
            low = middle
        else:
            high = middle - 1
    return low


def change_interval(before, after, alpha, p_value, mannwhitneyu):
    """The (1 - alpha) confidence interval of after / before - 1 that the
    Mann-Whitney test gives: the changes c for which the same test, run on
    the lines before times (1 + c), would not reject at alpha (the test
    inverted, on a log scale). It holds no change exactly when p_value, the
    test on the lines as they are, is at least alpha, so the verdict and the
    interval always agree. Its ends are ratios of a pair of lines or midway
    between two; None when a figure is 0, which has no logarithm."""
    if min(before) <= 0 or min(after) <= 0:
        return None
    logs_before, logs_after = [math.log(v) for v in before], [math.log(v) for v in after]
    pairs = [b - a for a in thinned(logs_before) for b in thinned(logs_after)]
    ratios = sorted(set(pairs))
    grid = sorted(set(ratios) | {(x + y) / 2 for x, y in zip(ratios, ratios[1:])} | {0.0})
    zero = grid.index(0.0)

    def accepted(shift):
        if shift == 0:
            return p_value >= alpha
        return _two_sided_p(mannwhitneyu, [v + shift for v in logs_before],
                            logs_after) >= alpha

    if p_value >= alpha:
        start, low_limit, high_limit = zero, 0, len(grid) - 1
    else:
        # The run around the estimate, which cannot reach 0.
        centre = statistics.median(pairs)
        after_centre = min(bisect.bisect_left(grid, centre), len(grid) - 1)
        start = min((after_centre - 1, after_centre) if after_centre else (0,),
                    key=lambda i: abs(grid[i] - centre))
        low_limit = zero + 1 if start > zero else 0
        high_limit = zero - 1 if start < zero else len(grid) - 1
        if start == zero or not accepted(grid[start]):
            return None
    low = _first_accepted(grid, accepted, low_limit, start)
    high = _last_accepted(grid, accepted, start, high_limit)
    return (math.expm1(grid[low]), math.expm1(grid[high]))


def _direction(after_is_higher, higher_is_better):
    return BETTER if after_is_higher == higher_is_better else WORSE


def tested_row(member, name, higher_is_better, a, b, before, after, alpha, option, mannwhitneyu):
    p = _two_sided_p(mannwhitneyu, before, after)
    interval = change_interval(before, after, alpha, p, mannwhitneyu)
    verdict, why = WITHIN_NOISE, None
    shift = statistics.median(y - x for x in thinned(before) for y in thinned(after))
    if p < alpha:
        # The test sees a change that is still too small to count.
        if abs(b - a) <= noise.RESOLUTION and abs(shift) <= noise.RESOLUTION:
            why = f"no more than {noise.RESOLUTION:g}, the rounding of the figures"
        elif option is not None and not noise.beyond_noise_both_ways(
                a, b, noise.Band(option, "")):
            why = f"within the --noise band of {option * 100:g}%"
        elif shift == 0:
            why = "half the pairs of lines differ by nothing or less"
        else:
            verdict = _direction(shift > 0, higher_is_better)
    change = (b - a) / a if a else None
    return Row(member, name, a, b, change, verdict, p_value=p, interval=interval, why=why)


@dataclass
class Comparison:
    rows: list
    alpha: float
    warnings: list  # about the comparison as a whole, for standard error


def compare(before, after, noise_option=None, alpha=DEFAULT_ALPHA):
    """One row per figure; each side's value is the median over its lines."""
    warnings = []
    counts = f"{len(before)} and {len(after)} lines"
    few = min(len(before), len(after)) < RECOMMENDED_RUNS and max(len(before), len(after)) > 1
    use_test = alpha_reachable(len(before), len(after), alpha)
    mannwhitneyu = None
    if use_test:
        try:
            mannwhitneyu = _mannwhitneyu()
        except packages.MissingPackage as missing:
            use_test = False
            warnings.append(f"{missing}; the noise bands decide instead")
    elif few:
        warnings.append(f"{counts}: too few for the Mann-Whitney test at alpha {alpha:g}, so "
                        f"the noise bands decide; {RECOMMENDED_RUNS} runs a side are "
                        "recommended")
    if use_test and few:
        warnings.append(f"{counts}: below {RECOMMENDED_RUNS} runs a side the test misses "
                        "small changes; run more for firm verdicts")
    for side, results in (("BEFORE", before), ("AFTER", after)):
        count, kinds = noise.count_disturbed(results)
        if count:
            warnings.append(f"{side}: lines with a note that their figures are not the "
                            f"machine's: {count} of {len(results)} ({kinds}); a change may be "
                            "that disturbance")
    bands = noise.compare_bands(before, after, noise_option)
    rows = []
    for member, name, higher_is_better in FIGURES:
        x = [r[member] for r in before]
        y = [r[member] for r in after]
        a, b = statistics.median(x), statistics.median(y)
        if use_test:
            rows.append(tested_row(member, name, higher_is_better, a, b, x, y, alpha,
                                   noise_option, mannwhitneyu))
            continue
        band = bands[member]
        verdict = WITHIN_NOISE
        if noise.beyond_noise_both_ways(a, b, band):
            verdict = _direction(b > a, higher_is_better)
        rows.append(Row(member, name, a, b, (b - a) / a if a else None, verdict, band=band))
    return Comparison(rows, alpha, warnings)


def parse_thresholds(text):
    """--fail-if-worse's value: "" for every figure at any worsening beyond
    the noise, or FIGURE[:PERCENT] items joined by commas (JSON member
    names; PERCENT, how far it must worsen, 0 when left out). A dict of
    member to fraction; ValueError naming what is wrong."""
    members = [member for member, _, _ in FIGURES]
    if not text:
        return dict.fromkeys(members, 0.0)
    thresholds = {}
    for item in text.split(","):
        member, _, percent = item.strip().partition(":")
        if member not in members:
            raise ValueError(f"not a figure: {item.strip()!r} (one of {', '.join(members)})")
        try:
            value = float(percent) if percent else 0.0
        except ValueError:
            raise ValueError(f"not a percentage: {percent!r}") from None
        if not 0 <= value < 1000:
            raise ValueError(f"not between 0 and 1000: {percent!r}")
        thresholds[member] = value / 100
    return thresholds


def worse_beyond(rows, thresholds):
    """The rows that fail --fail-if-worse: worse, and by more than their
    threshold."""
    failed = []
    for row in rows:
        if row.member not in thresholds or row.verdict != WORSE:
            continue
        if thresholds[row.member] == 0 or row.change is None \
                or abs(row.change) > thresholds[row.member]:
            failed.append(row)
    return failed


def machine(result):
    return (result["cpu"], result["logical_cpus"])


def different_machines(before, after):
    """A text naming the first two lines from different machines (by cpu and
    logical_cpus), or None when all are from one."""
    first = before[0]
    for result in before + after:
        if machine(result) != machine(first):
            return (f"{printable(first.where)} is from \"{cut(first['cpu'], 80)}\" with "
                    f"{first['logical_cpus']} logical CPUs, {printable(result.where)} from "
                    f"\"{cut(result['cpu'], 80)}\" with {result['logical_cpus']}")
    return None


def describe_machine(result):
    vm = ", VM" if result["is_vm"] else ""
    return (f"{cut(result['cpu'], 80)} ({result['logical_cpus']} logical CPUs, "
            f"{result['mem_gb']:.1f} GB{vm})")


def runs(results):
    return sum(r["runs"] for r in results)


def describe_side(name, results):
    machines = list(dict.fromkeys(describe_machine(r) for r in results))
    lines = f"{len(results)} line{'s' if len(results) != 1 else ''}"
    count = runs(results)
    shown = "; ".join(machines[:3]) + (f"; {len(machines) - 3} more" if len(machines) > 3 else "")
    return f"{printable(name)}: {lines}, {count} run{'s' if count != 1 else ''}; {shown}"


def _evidence(row):
    """The table's cell that says what decided the verdict."""
    if row.band is not None:
        return f"±{row.band.fraction * 100:.1f}% {row.band.source}"
    text = f"p={row.p_value:.3f}" if row.p_value >= 0.001 else "p<0.001"
    if row.interval is not None:
        low, high = row.interval
        text += f" {low * 100:+.1f}..{high * 100:+.1f}%"
    return text


def solver_speed(rows, calibration):
    """The solver-speed change that the score's change means by the
    calibration, as (change, low, high) fractions; None without a
    calibration or a score of 0."""
    score = next(row for row in rows if row.member == "score")
    if calibration is None or score.before <= 0 or score.after <= 0:
        return None
    ratio, low, high = calibrations.expected_ratio(calibration, score.after / score.before)
    return ratio - 1, low - 1, high - 1


def solver_speed_line(rows, calibration):
    """What the score's change means for the solver; None without a
    calibration or a score to go by."""
    expected = solver_speed(rows, calibration)
    if expected is None:
        return None
    change, low, high = expected
    return (f"Solver speed to expect from the score's change: {change * 100:+.1f}% "
            f"[{low * 100:+.1f}..{high * 100:+.1f}%], by the calibration "
            f"({calibrations.describe(calibration)})")


def format_report(before_name, before, after_name, after, comparison, calibration=None):
    rows = comparison.rows
    out = [
        f"{'Before':<7}{describe_side(before_name, before)}",
        f"{'After':<7}{describe_side(after_name, after)}",
    ]
    if len(before) > 1 or len(after) > 1:
        out.append("A side with several lines shows their median.")
    out.append("")
    out.append(f"{'Figure':<18}{'Before':>9}{'After':>9}{'Change':>9}  {'Noise':<27}Verdict")
    for row in rows:
        change = f"{row.change * 100:+.1f}%" if row.change is not None else "n/a"
        out.append(f"{row.name:<18}{row.before:>9.1f}{row.after:>9.1f}{change:>9}  "
                   f"{_evidence(row):<27}{row.verdict}")
    said = solver_speed_line(rows, calibration)
    if said:
        out.append(said)
    out.append("")
    if any(row.p_value is not None for row in rows):
        level = (1 - comparison.alpha) * 100
        out.append(f"Verdicts: a Mann-Whitney U test over the lines of each side, two-sided; a "
                   f"change counts when p < {comparison.alpha:g}. The range is the change's "
                   f"{level:g}% confidence interval.")
    for row in rows:
        if row.why is not None:
            out.append(f"{row.name}: {row.verdict} although p < {comparison.alpha:g}, as the "
                       f"change is {row.why}.")
    sources = list(dict.fromkeys(row.band.source for row in rows if row.band is not None))
    if sources:
        out.append("Noise bands:")
        for source in sources:
            out.append(f"  {source}: {BAND_SOURCES[source]}")
    return "\n".join(out) + "\n"


def _finite(value):
    return value if value is not None and math.isfinite(value) else None


def _solver_speed_json(rows, calibration):
    expected = solver_speed(rows, calibration)
    if expected is None:
        return None
    change, low, high = expected
    return {"change": change, "interval": [low, high], "solver": calibration.solver,
            "method": calibration.method, "instances": len(calibration.instances),
            "slope": calibration.slope, "slope_interval": [calibration.low, calibration.high],
            "configurations": calibration.configurations, "enough": calibration.enough}


def format_json(before_name, before, after_name, after, comparison, failed, calibration=None):
    """The comparison as one JSON line; values that are not finite are null."""
    def side(name, results):
        return {"file": name, "lines": len(results), "runs": runs(results)}

    figures = []
    for row in comparison.rows:
        figures.append({
            "member": row.member, "before": row.before, "after": row.after,
            "change": _finite(row.change), "verdict": row.verdict,
            "decided_by": TEST if row.band is None else "band",
            "p_value": row.p_value,
            "interval": None if row.interval is None else [_finite(v) for v in row.interval],
            "band": None if row.band is None else row.band.fraction,
            "band_source": None if row.band is None else row.band.source,
            "why": row.why,
        })
    return json.dumps({
        "before": side(before_name, before), "after": side(after_name, after),
        "alpha": comparison.alpha, "figures": figures, "warnings": comparison.warnings,
        "failed": [row.member for row in failed],
        "solver_speed": _solver_speed_json(comparison.rows, calibration),
    }, ensure_ascii=True, allow_nan=False) + "\n"
