"""`talvorin-report validate`: does the score rank a fleet's machines as a real
solver does? Joins talvorin's JSON lines with talvorin-solve's by host, groups
the hosts by configuration, and gives the rank correlation (Spearman) between
solver speed and the composite and each sub-score over the configurations.

Identical machines are not independent witnesses: ten hosts of one model say
about as much as one. So each host's figures are the median of its lines, each
configuration's the median of its hosts, and every statistic counts
configurations, not hosts.

SciPy computes the ranks, the permutation test and the bootstrap; like
matplotlib for --html, it is needed only here, and its absence is one clear
message naming the Debian package.
"""

import html
import json
import math
import statistics
import warnings
from dataclasses import dataclass, field

from . import fleet, packages
from .html_page import _data_uri, _pyplot
from .results import (LARGEST_FIGURE, NOTES_MEMBER, SCORES, STDIN, InputError, Result,
                      display_name, read_input, read_results,
                      split_lines)
from .terminal import cut, display_width, printable


# Below this many configurations even a perfect order proves nothing: with 4,
# one random order in 12 comes out perfectly in or against order, a two-sided
# p-value of 0.083.
MIN_CONFIGURATIONS = 5
# Below this many the permutation test is exact (9! orders at most); from it
# on, the Fisher-z interval is close enough and costs nothing.
EXACT_BELOW = 10
CONFIDENCE = 0.95
ALPHA = 1 - CONFIDENCE
BOOTSTRAP_RESAMPLES = 2000
# Past 10,000 configurations fewer resamples, so that ranking them takes
# seconds, not minutes: the lead of one sub-score over another is then known
# closely, and a few hundred resamples place it well enough.
BOOTSTRAP_MAX_VALUES = 20_000_000
MIN_BOOTSTRAP_RESAMPLES = 200
BOOTSTRAP_SEED = 20240601  # the same answer for the same files
# Resamples are drawn this many values at a time, so that a fleet of 100,000
# configurations needs megabytes, not gigabytes.
BOOTSTRAP_BATCH_VALUES = 1_000_000
# A solver's iteration count moves with its version and options, and its time
# with it; runs of one setup on different machines stay well within this.
ITERATION_TOLERANCE = 0.01
# Each input file is read whole; a larger one (or an endless one such as
# /dev/zero) is refused. 100,000 hosts' solves of the default suite, about
# 2.5 KB a line, take half of it, and the peak memory stays below 1 GB.
MAX_INPUT_BYTES = 512 << 20
# The notes that say a line's figures are not the machine's own.
DISTURBING_NOTES = ("the machine was busy", "a CPU quota of", "this process may use")
# What a solve line holds that must be the same on every host to compare
# them; a member a line lacks counts as one more value (null).
SETUP_MEMBERS = ("solver", "solver_version", "command", "method", "options", "repeat", "jobs")
# How many hosts a refusal or a listing names; the rest are counted.
MAX_NAMED = 5
MOST_DIFFERENT = 3
# A solver given as a command is named by it, cut to this many columns.
SOLVER_COLUMNS = 80

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
table.wide { width: 100%; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
p.verdict { font-size: 1.25em; padding: 0.6em 0.8em; background: #eef3f8;
            border-left: 0.3em solid #0072B2; }
img { max-width: 100%; display: block; margin: 0.5em 0 1.5em; }
"""


def add_parser(commands):
    v = commands.add_parser(
        "validate", help="check the score against real solves on the same hosts",
        description="Joins talvorin's JSON lines (SCORES) with talvorin-solve's (SOLVES) by "
        "their host member, as docs/fleet.md collects them, groups the hosts by configuration "
        "(cpu, logical_cpus, memory within 2 %), and gives Spearman's rank correlation "
        "between solver speed (1 / geometric-mean time) and the composite and each sub-score "
        "over the configurations' medians, ending with a one-line verdict. Needs SciPy "
        f"(Debian: {packages.SCIPY[1]}) and at least {MIN_CONFIGURATIONS} configurations.")
    v.add_argument("scores", metavar="SCORES", help="talvorin --json lines with a host member")
    v.add_argument("solves", metavar="SOLVES",
                   help="talvorin-solve --json lines with a host member")
    v.add_argument("--keep-noted", action="store_true",
                   help="use lines with a busy, quota or affinity note too")
    v.add_argument("--html", metavar="OUT",
                   help="also write a self-contained page with a scatter plot to OUT")
    return v


def _scipy():
    try:
        import numpy
        from scipy import stats
    except ImportError as error:
        raise packages.MissingPackage("validate", packages.SCIPY) from error
    return numpy, stats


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
    noted: bool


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
    mean = obj.get("geomean_s")
    if mean is None:
        return "no geometric mean (an objective check failed)"
    # Compared as it is: an integer of 400 digits has no float.
    if isinstance(mean, bool) or not isinstance(mean, (int, float)) or not (
            0 < mean <= LARGEST_FIGURE):
        return "member 'geomean_s' is not a positive number"
    return None


def _disturbed(notes):
    return any(phrase in notes for phrase in DISTURBING_NOTES)


def _reject_constant(name):
    raise ValueError(f"{name} is not a JSON value")


def parse_solves(name, data, warn):
    """The usable talvorin-solve lines in data (a file's bytes)."""
    solves = []
    for number, text in enumerate(split_lines(data), start=1):
        where = f"{name}:{number}"
        if text is None:
            warn(f"{where}: not UTF-8 text; skipped")
            continue
        if not text.strip():
            warn(f"{where}: blank line; skipped")
            continue
        try:
            obj = json.loads(text.removesuffix("\r"), parse_constant=_reject_constant)
        except (ValueError, RecursionError):
            warn(f"{where}: not JSON; skipped")
            continue
        problem = _solve_problem(obj)
        if problem is not None:
            warn(f"{where}: not a talvorin-solve result ({problem}); skipped")
            continue
        notes = obj.get(NOTES_MEMBER)
        names = [i["name"] for i in obj["instances"]]
        setup = tuple(json.dumps(obj.get(m), sort_keys=True) for m in SETUP_MEMBERS)
        solves.append(Solve(where, obj["host"], obj["cpu"], obj["logical_cpus"],
                            setup + (json.dumps(names),),
                            tuple(i.get("iterations") for i in obj["instances"]),
                            float(obj["geomean_s"]),
                            _disturbed(json.dumps(notes))))
    return solves


def read_solves(path, warn):
    name, data = read_input(path, MAX_INPUT_BYTES)
    name = printable(name)
    solves = parse_solves(name, data, warn)
    if not solves:
        raise InputError(f"{name} holds no talvorin-solve result line with a host")
    return solves


@dataclass
class Host:
    """A host in both files: the median of its lines in each."""
    name: str
    scores: dict  # member of SCORES -> median
    geomean_s: float
    configuration: int = 0

    @property
    def speed(self):
        return 1 / self.geomean_s


@dataclass
class Configuration:
    number: int
    cpu: str
    logical_cpus: int
    mem_low: float
    mem_high: float
    hosts: list
    scores: dict = field(default_factory=dict)  # member -> median over its hosts
    speed: float = 0.0  # median over its hosts

    def range_of(self, figure):
        values = [figure(h) for h in self.hosts]
        return min(values), max(values)


@dataclass
class Joined:
    hosts: list  # Host, in the order of the scores file
    configurations: list  # Configuration, largest first
    solver: str  # as the report names it
    instances: int
    left_out: dict  # file name -> lines with a disturbing note, left out
    only_scores: list
    only_solves: list


def _named(hosts, more_than_shown):
    """Up to MAX_NAMED names, the rest counted."""
    shown = ", ".join(hosts[:MAX_NAMED])
    rest = more_than_shown + len(hosts) - MAX_NAMED
    return shown + (f" and {rest} more" if rest > 0 else "")


def _by_host(items):
    lines: dict[str, list] = {}
    for item in items:
        lines.setdefault(item.host, []).append(item)
    return lines


def _machine_problems(hosts, score_lines, solve_lines):
    """Each host whose lines name more than one cpu and logical_cpus, with them."""
    problems = []
    for host in hosts:
        seen = dict.fromkeys([(r["cpu"], r["logical_cpus"]) for r in score_lines[host]]
                             + [(s.cpu, s.logical_cpus) for s in solve_lines[host]])
        if len(seen) > 1:
            problems.append(f"{cut(host)} (" + " against ".join(
                f"{cut(cpu)}, {cpus} logical CPUs" for cpu, cpus in list(seen)[:2]) + ")")
    return problems


def _setup_difference(solve, first):
    """What solve ran differently from first, or None."""
    for member, mine, theirs in zip(SETUP_MEMBERS + ("instances",), solve.setup, first.setup):
        if mine != theirs:
            return f"{member} {cut(mine)} against {cut(theirs)}"
    names = json.loads(first.setup[-1])
    for name, mine, theirs in zip(names, solve.iterations, first.iterations):
        if mine is None or theirs is None:
            differ = mine is not theirs
        else:
            differ = abs(mine - theirs) > ITERATION_TOLERANCE * max(mine, theirs)
        if differ:
            return f"iterations on {cut(name)} {mine} against {theirs}"
    return None


def _setup_problems(hosts, solve_lines):
    first = solve_lines[hosts[0]][0]
    problems = []
    for host in hosts:
        for solve in solve_lines[host]:
            difference = _setup_difference(solve, first)
            if difference is not None:
                problems.append(f"{cut(host)} ({difference})")
                break
    return first, problems


def _refuse(problems, what):
    if problems:
        raise InputError(f"{what}: {_named(problems, 0)}")


def _kept(items, keep_noted, noted):
    return list(items) if keep_noted else [i for i in items if not noted(i)]


def _median_result(host, lines):
    """A host's score lines as one result, each figure the median of its lines."""
    members = {"cpu": lines[0]["cpu"], "logical_cpus": lines[0]["logical_cpus"],
               "mem_gb": statistics.median(r["mem_gb"] for r in lines)}
    for member, _ in SCORES:
        members[member] = statistics.median(float(r[member]) for r in lines)
    return Result(lines[0].where, members, host)


def join(results, solves, names, keep_noted):
    """The hosts in both files, grouped by configuration; InputError for
    hosts that cannot be compared, named, and for no host in both."""
    kept_results = _kept(results, keep_noted, lambda r: _disturbed(" ".join(r.notes)))
    kept_solves = _kept(solves, keep_noted, lambda s: s.noted)
    left_out = {names[0]: len(results) - len(kept_results),
                names[1]: len(solves) - len(kept_solves)}
    score_lines, solve_lines = _by_host(kept_results), _by_host(kept_solves)
    hosts = [h for h in score_lines if h in solve_lines]
    if not hosts:
        noted = sum(left_out.values())
        raise InputError(f"no host is in both {printable(names[0])} and {printable(names[1])}; "
                         "host names must match exactly"
                         + (f" ({noted} lines with a busy, quota or affinity note left out)"
                            if noted else ""))
    _refuse(_machine_problems(hosts, score_lines, solve_lines),
            "hosts whose cpu or logical_cpus differ between their lines; refused")
    first, problems = _setup_problems(hosts, solve_lines)
    _refuse(problems, f"hosts that ran otherwise than {cut(hosts[0])} ({first.where}); "
            "validate compares like with like")
    medians = [_median_result(h, score_lines[h]) for h in hosts]
    joined_hosts = [Host(h, {m: r[m] for m, _ in SCORES},
                         statistics.median(s.geomean_s for s in solve_lines[h]))
                    for h, r in zip(hosts, medians)]
    by_name = {h.name: h for h in joined_hosts}
    configurations = []
    for group in fleet.group_hosts(medians):
        members = [by_name[g.result.host] for g in group.hosts]
        for host in members:
            host.configuration = group.number
        configurations.append(Configuration(
            group.number, group.cpu, group.logical_cpus, group.mem_low, group.mem_high, members,
            {m: statistics.median(h.scores[m] for h in members) for m, _ in SCORES},
            statistics.median(h.speed for h in members)))
    setup = dict(zip(SETUP_MEMBERS, (json.loads(text) for text in first.setup)))
    solver = setup["command"] if setup["solver"] == "command" else setup["solver"]
    if setup["solver_version"]:
        solver = f"{solver} {setup['solver_version']}"
    return Joined(joined_hosts, configurations, cut(str(solver), SOLVER_COLUMNS),
                  len(first.iterations),
                  left_out, [h for h in score_lines if h not in solve_lines],
                  [h for h in solve_lines if h not in score_lines])


def rank_correlation(x, y, axis=-1):
    """Spearman's rho along axis: Pearson's correlation of SciPy's ranks (ties
    share the mean of their places); NaN where either side is all tied."""
    _, stats = _scipy()
    return _ranks_correlation(stats.rankdata(x, axis=axis), stats.rankdata(y, axis=axis), axis)


def _ranks_correlation(rx, ry, axis):
    numpy, _ = _scipy()
    rx = rx - rx.mean(axis=axis, keepdims=True)
    ry = ry - ry.mean(axis=axis, keepdims=True)
    spread = numpy.sqrt((rx * rx).sum(axis=axis) * (ry * ry).sum(axis=axis))
    with numpy.errstate(invalid="ignore", divide="ignore"):
        return numpy.where(spread > 0, (rx * ry).sum(axis=axis) / spread, numpy.nan)


@dataclass
class Correlation:
    member: str
    name: str
    rho: float
    p: float = math.nan  # below EXACT_BELOW configurations
    low: float = math.nan  # from EXACT_BELOW on
    high: float = math.nan

    @property
    def clear(self):
        """Whether the correlation is told apart from none."""
        return self.p <= ALPHA if not math.isnan(self.p) else (
            not math.isnan(self.low) and (self.low > 0 or self.high < 0))


def correlate(x, y):
    """rho, and an exact two-sided permutation p-value below EXACT_BELOW
    pairs or a Fisher-z interval with Bonett and Wright's standard error for
    Spearman's rho, sqrt((1 + rho^2 / 2) / (n - 3)), from it on."""
    numpy, stats = _scipy()
    x, y = numpy.asarray(x, dtype=float), numpy.asarray(y, dtype=float)
    rho = float(rank_correlation(x, y))
    if math.isnan(rho):
        return rho, math.nan, math.nan, math.nan
    if len(x) < EXACT_BELOW:
        test = stats.permutation_test(
            (x,), lambda xs, axis=-1: rank_correlation(xs, y, axis), vectorized=True,
            permutation_type="pairings", n_resamples=math.factorial(len(x)))
        return rho, float(test.pvalue), math.nan, math.nan
    # A perfect order would make the interval a point, [1, 1]; it is taken
    # as the nearest imperfect one, a pair of neighbours swapped.
    nearest = 1 - 12 / (len(x) * (len(x) ** 2 - 1))
    z = math.atanh(max(-nearest, min(nearest, rho)))
    error = math.sqrt((1 + rho * rho / 2) / (len(x) - 3))
    spread = stats.norm.ppf(1 - ALPHA / 2) * error
    return rho, math.nan, math.tanh(z - spread), math.tanh(z + spread)


def _column(configurations, member):
    return [c.scores[member] for c in configurations]


def correlations(joined):
    speeds = [c.speed for c in joined.configurations]
    return [Correlation(member, name, *correlate(_column(joined.configurations, member), speeds))
            for member, name in SCORES]


@dataclass
class Lead:
    """The sub-score with the highest rho and, against each other sub-score,
    the Holm-adjusted bootstrap p-value of its lead."""
    best: Correlation
    against: list  # (Correlation, adjusted p)

    @property
    def clear(self):
        return all(p <= ALPHA for _, p in self.against)


def _bootstrap_p(distribution):
    """Two-sided p-value of a difference from its bootstrap distribution:
    twice the share on the far side of 0. Resamples whose ranks are all tied
    have no correlation and are left out."""
    numpy, _ = _scipy()
    values = distribution[~numpy.isnan(distribution)]
    if not values.size:
        return 1.0
    return min(1.0, 2 * min(float((values <= 0).mean()), float((values >= 0).mean())))


def holm(pvalues):
    """Holm's step-down adjustment: the k-th smallest of m multiplied by
    m - k + 1, never below the one before it, at most 1."""
    order = sorted(range(len(pvalues)), key=lambda i: pvalues[i])
    adjusted, running = [0.0] * len(pvalues), 0.0
    for k, i in enumerate(order):
        running = max(running, min(1.0, (len(pvalues) - k) * pvalues[i]))
        adjusted[i] = running
    return adjusted


def lead(joined, found):
    """Which sub-score leads, judged by a paired bootstrap over the
    configurations; None when fewer than two sub-scores have a correlation."""
    numpy, stats = _scipy()
    subs = [c for c in found[1:] if not math.isnan(c.rho)]
    if len(subs) < 2:
        return None
    best = max(subs, key=lambda c: c.rho)
    configurations = joined.configurations
    speeds = numpy.array([c.speed for c in configurations])
    mine = numpy.array(_column(configurations, best.member))
    batch = max(1, BOOTSTRAP_BATCH_VALUES // len(configurations))
    resamples = max(MIN_BOOTSTRAP_RESAMPLES,
                    min(BOOTSTRAP_RESAMPLES, BOOTSTRAP_MAX_VALUES // len(configurations)))
    pvalues = []
    others = [c for c in subs if c is not best]
    for other in others:
        theirs = numpy.array(_column(configurations, other.member))

        def difference(a, b, s, axis=-1):
            ranked = stats.rankdata(s, axis=axis)
            return (_ranks_correlation(stats.rankdata(a, axis=axis), ranked, axis)
                    - _ranks_correlation(stats.rankdata(b, axis=axis), ranked, axis))

        with warnings.catch_warnings():
            # The interval SciPy adds is not used; its warnings about
            # degenerate resamples would only be noise.
            warnings.simplefilter("ignore")
            result = stats.bootstrap(
                (mine, theirs, speeds), difference, paired=True, vectorized=True,
                n_resamples=resamples, batch=batch, method="percentile",
                random_state=numpy.random.default_rng(BOOTSTRAP_SEED))
        pvalues.append(_bootstrap_p(result.bootstrap_distribution))
    return Lead(best, list(zip(others, holm(pvalues))))


@dataclass
class Slope:
    value: float
    low: float
    high: float


def log_slope(joined):
    """The slope of log speed on log score over the configurations, with its
    t interval: 1 when twice the score means twice the speed. None when a
    score is 0 or every score is the same."""
    numpy, stats = _scipy()
    scores = numpy.array(_column(joined.configurations, "score"))
    if len(scores) < 3 or numpy.any(scores <= 0) or numpy.all(scores == scores[0]):
        return None
    fit = stats.linregress(numpy.log(scores), numpy.log([c.speed for c in joined.configurations]))
    spread = stats.t.ppf(1 - ALPHA / 2, len(scores) - 2) * fit.stderr
    return Slope(fit.slope, fit.slope - spread, fit.slope + spread)


@dataclass
class Findings:
    correlations: list  # empty with too few configurations or nothing to rank
    lead: Lead | None
    slope: Slope | None
    verdict: str


def _all_same(values):
    return all(v == values[0] for v in values)


def judge(joined):
    count = len(joined.configurations)
    scores = _column(joined.configurations, "score")
    speeds = [c.speed for c in joined.configurations]
    if count > 1 and _all_same(scores):
        return Findings([], None, None, "inconclusive: every configuration has the same "
                        "score, so nothing can be ranked")
    if count > 1 and _all_same(speeds):
        return Findings([], None, None, "inconclusive: the solver is as fast on every "
                        "configuration, so nothing can be ranked")
    if count < MIN_CONFIGURATIONS:
        return Findings([], None, None, f"inconclusive: {count} configuration"
                        f"{'' if count == 1 else 's'} of hosts, and a rank correlation needs "
                        f"at least {MIN_CONFIGURATIONS}")
    found = correlations(joined)
    composite = found[0]
    if not math.isnan(composite.p):
        evidence, doubt = f"p = {composite.p:.3g}", f"its p-value is above {ALPHA:g}"
    else:
        evidence = f"interval [{composite.low:.2f}, {composite.high:.2f}]"
        doubt = "its interval spans zero"
    if not composite.clear:
        verdict = (f"inconclusive: rho {composite.rho:.2f} over {count} configurations, "
                   f"and {doubt} ({evidence})")
    else:
        way = "as the solver does" if composite.rho > 0 else "against the solver"
        verdict = (f"the score orders these {count} configurations {way} "
                   f"(rho {composite.rho:.2f}, {evidence})")
    return Findings(found, lead(joined, found), log_slope(joined), verdict)


def most_different(joined):
    """(host, rank by score, rank by solver), largest difference first; only
    hosts whose ranks differ. 1 is the highest score and the fastest."""
    numpy, stats = _scipy()
    by_score = stats.rankdata([-h.scores["score"] for h in joined.hosts])
    by_solver = stats.rankdata([-h.speed for h in joined.hosts])
    differ = numpy.flatnonzero(by_score != by_solver)
    order = differ[numpy.argsort(-numpy.abs(by_score - by_solver)[differ], kind="stable")]
    return [(joined.hosts[i].name, float(by_score[i]), float(by_solver[i]))
            for i in order[:MOST_DIFFERENT]]


def _statistic_text(c):
    rho = "  n/a" if math.isnan(c.rho) else f"{c.rho:5.2f}"
    if not math.isnan(c.p):
        return f"{rho}  p = {c.p:.3g}"
    if not math.isnan(c.low):
        return f"{rho}  [{c.low:5.2f}, {c.high:5.2f}]"
    return rho


def lead_text(found):
    if found is None:
        return None
    if found.clear:
        return (f"The sub-score that tracks the solver best: {found.best.name} "
                f"({found.best.rho:.2f}), ahead of "
                + " and ".join(f"{c.name} (p = {p:.3g})" for c, p in found.against)
                + ", Holm-adjusted")
    behind = [(c, p) for c, p in found.against if p > ALPHA]
    return (f"None leads: {found.best.name} ({found.best.rho:.2f}) is not ahead of "
            + " or ".join(f"{c.name} ({c.rho:.2f}, p = {p:.3g})" for c, p in behind)
            + " beyond chance, Holm-adjusted")


def slope_text(slope):
    return (f"Log-log slope of solver speed on score: {slope.value:.2f} "
            f"[{slope.low:.2f}, {slope.high:.2f}] (1: twice the score, twice the speed)")


def summary_lines(names, joined):
    out = [f"Score against solver speed: {len(joined.hosts)} hosts in both "
           f"{printable(names[0])} and {printable(names[1])}, in "
           f"{len(joined.configurations)} configurations ({fleet.GROUPS_ARE})",
           f"Solver: {joined.solver}, geometric mean of the best times over "
           f"{joined.instances} instances; speed is its inverse; each host the median of its "
           "lines, each configuration the median of its hosts"]
    left_out = {name: count for name, count in joined.left_out.items() if count}
    if left_out:
        out.append("Lines with a busy, quota or affinity note, left out: " + ", ".join(
            f"{count} in {printable(name)}" for name, count in left_out.items())
            + " (--keep-noted uses them)")
    if joined.only_scores:
        out.append("Without a solver result, left out: "
                   + _named([cut(h) for h in joined.only_scores], 0))
    if joined.only_solves:
        out.append("Without a score, left out: " + _named([cut(h) for h in joined.only_solves], 0))
    return out


def format_report(names, joined, findings):
    out = summary_lines(names, joined) + [""]
    count = len(joined.configurations)
    if findings.correlations:
        how = ("exact permutation p-value" if count < EXACT_BELOW else
               f"{CONFIDENCE:.0%} Fisher-z interval, Bonett-Wright standard error")
        out.append(f"Spearman rank correlation with solver speed over {count} configurations, "
                   f"the effective number of observations ({how}; 1 = same order, 0 = none, "
                   "-1 = reversed):")
        out += [f"  {c.name:<10} {_statistic_text(c)}" for c in findings.correlations]
        said = lead_text(findings.lead)
        if said:
            out.append(said)
        if findings.slope:
            out.append(slope_text(findings.slope))
        out.append("")
    rows = most_different(joined)
    if rows:
        out.append("Hosts whose ranks differ most (1 = highest score, fastest solver):")
        width = max(len("Host"), *(display_width(cut(h)) for h, _, _ in rows))
        out.append(f"  {'Host':<{width}}  Score rank  Solver rank")
        for host, by_score, by_solver in rows:
            out.append(f"  {cut(host)}{' ' * (width - display_width(cut(host)))}  "
                       f"{by_score:>10g}  {by_solver:>11g}")
        out.append("")
    out.append(f"Verdict: {findings.verdict}")
    return "\n".join(out) + "\n"


def scatter(joined):
    """Each configuration's median score against its median solver speed on
    log scales, bars from its slowest to its fastest host, numbered as in the
    table; a PNG data: URI."""
    pyplot = _pyplot()
    from matplotlib.ticker import FuncFormatter, MaxNLocator, NullLocator
    figure, axes = pyplot.subplots(figsize=(12, 5.5))
    for c in joined.configurations:
        low, high = c.range_of(lambda h: h.scores["score"])
        slow, fast = c.range_of(lambda h: h.speed)
        x, y = c.scores["score"], c.speed
        axes.errorbar([x], [y], xerr=[[x - low], [high - x]], yerr=[[y - slow], [fast - y]],
                      fmt="o", color="#0072B2", ecolor="#9ab8d3", capsize=3, markersize=6)
        axes.annotate(str(c.number), (x, y), fontsize=11, xytext=(5, 5),
                      textcoords="offset points")
    axes.set_xscale("log")
    axes.set_yscale("log")
    # A fleet's figures span far less than a power of ten: plain, evenly
    # spaced ticks such as 110, 120, 130 rather than 10^2 alone.
    for axis in (axes.xaxis, axes.yaxis):
        axis.set_major_locator(MaxNLocator(8))
        axis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
        axis.set_minor_locator(NullLocator())
    axes.set_xlabel("talvorin score (median of the configuration's hosts)", fontsize=11)
    axes.set_ylabel("Solver speed, 1 / geometric-mean time (1/s)", fontsize=11)
    axes.tick_params(labelsize=11, which="both")
    axes.grid(color="#dddddd", linewidth=0.5, which="both")
    figure.tight_layout()
    return _data_uri(pyplot, figure)


def _cell(text, number=False):
    return f"<td class=n>{html.escape(text)}</td>" if number else f"<td>{html.escape(text)}</td>"


def _page_rows(rows):
    return "\n".join("<tr>" + "".join(cells) + "</tr>" for cells in rows)


def render_page(names, joined, findings):
    shown = [html.escape(printable(n)) for n in names]
    out = ["<!DOCTYPE html>", "<html lang=en><head><meta charset=utf-8>",
           f"<title>talvorin: score against solver, {shown[0]} and {shown[1]}</title>",
           f"<style>{STYLE}</style></head><body>",
           "<h1>Score against solver speed</h1>",
           f"<p class=verdict id=verdict>Verdict: {html.escape(findings.verdict)}</p>"]
    out += [f"<p>{html.escape(text)}</p>" for text in summary_lines(names, joined)]
    if findings.correlations:
        count = len(joined.configurations)
        exact = count < EXACT_BELOW
        out += ["<h2>Rank correlation with solver speed</h2>",
                f"<p>Over the {count} configurations' medians, the effective number of "
                "observations. " + ("Exact permutation p-value." if exact else
                                    f"{CONFIDENCE:.0%} Fisher-z interval with the Bonett-Wright "
                                    "standard error.") + "</p>",
                "<table id=correlations><tr><th>Score</th><th>Spearman's rho</th>"
                + ("<th>p</th>" if exact else "<th>Interval</th>") + "</tr>"]
        out.append(_page_rows(
            [_cell(c.name), _cell("n/a" if math.isnan(c.rho) else f"{c.rho:.2f}", True),
             _cell(f"{c.p:.3g}" if exact else f"[{c.low:.2f}, {c.high:.2f}]", True)]
            for c in findings.correlations))
        out.append("</table>")
        for said in (lead_text(findings.lead), findings.slope and slope_text(findings.slope)):
            if said:
                out.append(f"<p>{html.escape(said)}</p>")
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing")
        uri = scatter(joined)
    out += ["<h2>Configurations</h2>",
            f"<img id=scatter alt='Median score against median solver speed, a dot per "
            f"configuration, bars from its slowest to its fastest host' src='{uri}'>",
            "<table id=configurations class=wide><tr><th>#</th><th>cpu</th><th>logical_cpus</th>"
            "<th>mem_gb</th><th>Hosts</th><th>Median score</th><th>Score range</th>"
            "<th>Median speed 1/s</th><th>Speed range 1/s</th></tr>"]
    rows = []
    for c in joined.configurations:
        low, high = c.range_of(lambda h: h.scores["score"])
        slow, fast = c.range_of(lambda h: h.speed)
        memory = (f"{c.mem_low:g}" if c.mem_low == c.mem_high else f"{c.mem_low:g}-{c.mem_high:g}")
        rows.append([_cell(str(c.number), True), _cell(cut(c.cpu, 60)),
                     _cell(str(c.logical_cpus), True), _cell(memory, True),
                     _cell(str(len(c.hosts)), True), _cell(f"{c.scores['score']:.1f}", True),
                     _cell(f"{low:.1f}-{high:.1f}", True), _cell(f"{c.speed:.4g}", True),
                     _cell(f"{slow:.4g}-{fast:.4g}", True)])
    out += [_page_rows(rows), "</table>", "<h2>Hosts, by score</h2>",
            "<table id=hosts class=wide><thead><tr><th>Host</th><th>Configuration</th>"
            + "".join(f"<th>{name}</th>" for _, name in SCORES)
            + "<th>Geometric-mean time s</th></tr></thead><tbody>"]
    ordered = sorted(joined.hosts, key=lambda h: -h.scores["score"])
    out.append(_page_rows(
        [_cell(cut(h.name, 60)), _cell(str(h.configuration), True)]
        + [_cell(f"{h.scores[m]:.1f}", True) for m, _ in SCORES]
        + [_cell(f"{h.geomean_s:.4g}", True)] for h in ordered))
    out += ["</tbody></table>", "</body></html>"]
    return "\n".join(out) + "\n"


def run(args, warn, write_page):
    """The report on standard output; with --html, the page through
    write_page(path, text), which writes it whole or not at all."""
    if args.scores == STDIN and args.solves == STDIN:
        raise InputError("SCORES and SOLVES cannot both be standard input")
    _scipy()
    results = read_results(args.scores, warn, need_host=True, limit=MAX_INPUT_BYTES)
    solves = read_solves(args.solves, warn)
    names = (display_name(args.scores), display_name(args.solves))
    joined = join(results, solves, names, args.keep_noted)
    findings = judge(joined)
    text = format_report(names, joined, findings)
    if args.html:
        write_page(args.html, render_page(names, joined, findings))
    return text
