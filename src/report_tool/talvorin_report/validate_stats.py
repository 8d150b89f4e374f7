"""What validate finds: joins talvorin's results with talvorin-solve's by
host, groups the hosts by configuration as fleet does, and gives the rank
correlation (Spearman) between solver speed and the composite and each
sub-score over the configurations, which sub-score leads, the log-log slope
and the verdict.

Identical machines are not independent witnesses: ten hosts of one model say
about as much as one. So each host's figures are the median of its lines, each
configuration's the median of its hosts, and every statistic counts
configurations, not hosts.

SciPy computes the ranks, the permutation test and the bootstrap; it is
needed only here, and its absence is one clear message naming the Debian
package.
"""

import json
import math
import statistics
import warnings
from dataclasses import dataclass

from . import fleet, noise, packages
from .results import SCORES, InputError
from .solve_lines import SETUP_MEMBERS
from .terminal import cut, printable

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
# How many hosts a refusal or a listing names; the rest are counted.
MAX_NAMED = 5
MOST_DIFFERENT = 3
# A solver given as a command is named by it, cut to this many columns.
SOLVER_COLUMNS = 80
# The key of a configuration's median solver speed among its medians.
SPEED = "speed"


def load_scipy():
    try:
        import numpy
        from scipy import stats
    except ImportError as error:
        raise packages.MissingPackage("validate", packages.SCIPY) from error
    return numpy, stats


@dataclass
class Host:
    """A host in both files: the median of its lines in each."""
    name: str
    cpu: str
    logical_cpus: int
    mem_gb: float
    scores: dict  # member of SCORES -> median
    geomean_s: float
    configuration: int = 0

    @property
    def speed(self):
        return 1 / self.geomean_s


def range_of(configuration, figure):
    """The lowest and highest figure(host) over a configuration's hosts."""
    values = [figure(h) for h in configuration.hosts]
    return min(values), max(values)


@dataclass
class Joined:
    hosts: list  # Host, in the order of the scores file
    # fleet.Group of Hosts, largest first; medians holds each score's median
    # over its hosts and, under SPEED, their median solver speed
    configurations: list
    solver: str  # as the report names it
    instances: int
    left_out: dict  # file name -> disturbed lines, left out
    only_scores: list
    only_solves: list
    setup: dict  # what every host ran: SETUP_MEMBERS and "instances", their names


def named(hosts, more_than_shown):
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
        raise InputError(f"{what}: {named(problems, 0)}")


def _kept(items, keep_noted, noted):
    return list(items) if keep_noted else [i for i in items if not noted(i)]


def _median_host(host, lines, solves):
    """A host's lines as one Host, each figure the median of its lines."""
    return Host(host, lines[0]["cpu"], lines[0]["logical_cpus"],
                statistics.median(r["mem_gb"] for r in lines),
                {m: statistics.median(float(r[m]) for r in lines) for m, _ in SCORES},
                statistics.median(s.geomean_s for s in solves))


def _configurations(hosts):
    """The hosts grouped as fleet groups them, each group with its medians."""
    groups = fleet.group_by_machine(hosts, lambda h: (h.cpu, h.logical_cpus, h.mem_gb))
    for group in groups:
        for host in group.hosts:
            host.configuration = group.number
        group.medians = {m: statistics.median(h.scores[m] for h in group.hosts)
                         for m, _ in SCORES}
        group.medians[SPEED] = statistics.median(h.speed for h in group.hosts)
    return groups


def join(results, solves, names, keep_noted):
    """The hosts in both files, grouped by configuration; InputError for
    hosts that cannot be compared, named, and for no host in both."""
    kept_results = _kept(results, keep_noted, lambda r: bool(noise.disturbances(r)))
    kept_solves = _kept(solves, keep_noted, lambda s: s.disturbed)
    left_out = {names[0]: len(results) - len(kept_results),
                names[1]: len(solves) - len(kept_solves)}
    score_lines, solve_lines = _by_host(kept_results), _by_host(kept_solves)
    hosts = [h for h in score_lines if h in solve_lines]
    if not hosts:
        noted = sum(left_out.values())
        raise InputError(f"no host is in both {printable(names[0])} and {printable(names[1])}; "
                         "host names must match exactly"
                         + (f" ({noted} disturbed lines left out)"
                            if noted else ""))
    _refuse(_machine_problems(hosts, score_lines, solve_lines),
            "hosts whose cpu or logical_cpus differ between their lines; refused")
    first, problems = _setup_problems(hosts, solve_lines)
    _refuse(problems, f"hosts that ran otherwise than {cut(hosts[0])} ({first.where}); "
            "validate compares like with like")
    joined_hosts = [_median_host(h, score_lines[h], solve_lines[h]) for h in hosts]
    solver = first.setup_member("solver")
    if solver == "command":
        solver = first.setup_member("command")
    if first.setup_member("solver_version"):
        solver = f"{solver} {first.setup_member('solver_version')}"
    return Joined(joined_hosts, _configurations(joined_hosts),
                  cut(str(solver), SOLVER_COLUMNS), len(first.iterations),
                  left_out, [h for h in score_lines if h not in solve_lines],
                  [h for h in solve_lines if h not in score_lines],
                  {**{m: first.setup_member(m) for m in SETUP_MEMBERS},
                   "instances": json.loads(first.setup[-1])})


def rank_correlation(x, y, axis=-1):
    """Spearman's rho along axis: Pearson's correlation of SciPy's ranks (ties
    share the mean of their places); NaN where either side is all tied."""
    _, stats = load_scipy()
    return _ranks_correlation(stats.rankdata(x, axis=axis), stats.rankdata(y, axis=axis), axis)


def _ranks_correlation(rx, ry, axis):
    numpy, _ = load_scipy()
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
    numpy, stats = load_scipy()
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
    return [c.medians[member] for c in configurations]


def correlations(joined):
    speeds = [c.medians[SPEED] for c in joined.configurations]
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
    numpy, _ = load_scipy()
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
    numpy, stats = load_scipy()
    subs = [c for c in found[1:] if not math.isnan(c.rho)]
    if len(subs) < 2:
        return None
    best = max(subs, key=lambda c: c.rho)
    configurations = joined.configurations
    speeds = numpy.array([c.medians[SPEED] for c in configurations])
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
    numpy, stats = load_scipy()
    scores = numpy.array(_column(joined.configurations, "score"))
    if len(scores) < 3 or numpy.any(scores <= 0) or numpy.all(scores == scores[0]):
        return None
    speeds = numpy.array(_column(joined.configurations, SPEED))
    fit = stats.linregress(numpy.log(scores), numpy.log(speeds))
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
    speeds = [c.medians[SPEED] for c in joined.configurations]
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
    numpy, stats = load_scipy()
    by_score = stats.rankdata([-h.scores["score"] for h in joined.hosts])
    by_solver = stats.rankdata([-h.speed for h in joined.hosts])
    differ = numpy.flatnonzero(by_score != by_solver)
    order = differ[numpy.argsort(-numpy.abs(by_score - by_solver)[differ], kind="stable")]
    return [(joined.hosts[i].name, float(by_score[i]), float(by_solver[i]))
            for i in order[:MOST_DIFFERENT]]


