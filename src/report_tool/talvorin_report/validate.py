"""`talvorin-report validate`: does the score rank a fleet's machines as a real
solver does? Joins talvorin's JSON lines with talvorin-solve's by host and
gives the rank correlation (Spearman) between solver speed and the composite
and each sub-score, with a bootstrap interval.

SciPy computes the correlations; like matplotlib for --html, it is needed only
here, and its absence is one clear message naming the Debian package.
"""

import base64
import html
import io
import json
import math
import sys

from .results import SCORES, InputError, read_results
from .terminal import cut, display_width, printable

SCIPY_PACKAGE = "python3-scipy"
MATPLOTLIB_PACKAGE = "python3-matplotlib"

# Below this many hosts a rank correlation says next to nothing: with 4 hosts
# one random order in 12 already comes out perfectly in or against order.
MIN_HOSTS = 5
BOOTSTRAP_RESAMPLES = 2000
BOOTSTRAP_SEED = 20240601  # the same interval for the same files
CONFIDENCE = 0.95
# How many hosts whose ranks differ most the report names.
MOST_DIFFERENT = 3

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
img { max-width: 100%; display: block; margin: 0.5em 0 1.5em; }
"""


def add_parser(commands):
    v = commands.add_parser(
        "validate", help="check the score against real solves on the same hosts",
        description="Joins talvorin's JSON lines (SCORES) with talvorin-solve's (SOLVES) by "
        "their host member, as docs/fleet.md collects them, and gives the Spearman rank "
        "correlation between solver speed (1 / geometric-mean time) and the composite and each "
        "sub-score, with a 95%% bootstrap interval, and the hosts whose ranks differ most. "
        f"Needs SciPy (Debian: {SCIPY_PACKAGE}) and at least {MIN_HOSTS} hosts in both files.")
    v.add_argument("scores", metavar="SCORES", help="talvorin --json lines with a host member")
    v.add_argument("solves", metavar="SOLVES",
                   help="talvorin-solve --json lines with a host member")
    v.add_argument("--html", metavar="OUT",
                   help="also write a self-contained page with a scatter plot to OUT")
    return v


def _scipy_stats():
    try:
        import numpy
        from scipy import stats
    except ImportError as error:
        raise InputError(f"validate needs SciPy (Debian: {SCIPY_PACKAGE})") from error
    return numpy, stats


class Solve:
    """One talvorin-solve line: its host, its mean time and what it solved."""

    def __init__(self, where, host, geomean_s, instances, solver):
        self.where = where
        self.host = host
        self.geomean_s = geomean_s
        self.instances = instances
        self.solver = solver


def _solve_problem(obj):
    """Why a parsed line is not a usable talvorin-solve result, or None."""
    if not isinstance(obj, dict):
        return "not a JSON object"
    host = obj.get("host")
    if not isinstance(host, str) or not host:
        return "no member 'host' naming the machine"
    instances = obj.get("instances")
    if not isinstance(instances, list) or not instances or not all(
            isinstance(i, dict) and isinstance(i.get("name"), str) for i in instances):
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
    if isinstance(mean, bool) or not isinstance(mean, (int, float)) or not (
            math.isfinite(mean) and mean > 0):
        return "member 'geomean_s' is not a positive number"
    return None


def _reject_constant(name):
    raise ValueError(f"{name} is not a JSON value")


def read_solves(path, warn):
    """The usable talvorin-solve lines of one file; InputError when there are none."""
    try:
        with open(path, "rb") as stream:
            data = stream.read()
    except OSError as error:
        raise InputError(f"cannot read {printable(path)}: {error.strerror}") from error
    solves = []
    for number, raw in enumerate(data.split(b"\n"), start=1):
        where = f"{path}:{number}"
        if not raw.strip():
            continue
        try:
            obj = json.loads(raw.decode("utf-8").rstrip("\r"), parse_constant=_reject_constant)
        except (UnicodeDecodeError, ValueError, RecursionError):
            warn(f"{where}: not a JSON line; skipped")
            continue
        problem = _solve_problem(obj)
        if problem is not None:
            warn(f"{where}: not a talvorin-solve result ({problem}); skipped")
            continue
        solver = obj.get("solver") if obj.get("solver") != "command" else obj.get("command")
        # Another method of the same solver is another ruler: its times rank
        # the hosts differently.
        if isinstance(obj.get("method"), str):
            solver = f"{solver} {obj['method']}"
        solves.append(Solve(where, obj["host"], float(obj["geomean_s"]),
                            tuple(i["name"] for i in obj["instances"]), str(solver)))
    if not solves:
        raise InputError(f"{path} holds no talvorin-solve result line with a host")
    return solves


def _last_per_host(items, host_of, name, warn):
    """The last line of each host, in the order hosts first appear."""
    last = {}
    for item in items:
        host = host_of(item)
        if host in last:
            warn(f"{printable(name)}: host {cut(host)} appears more than once; its last line is used")
        last[host] = item
    return last


class Joined:
    """The hosts in both files, with what each file says of them."""

    def __init__(self, hosts, scores, speeds, only_scores, only_solves, solver, instances):
        self.hosts = hosts            # names, in the order of the scores file
        self.scores = scores          # member -> list of values, one per host
        self.speeds = speeds          # 1 / geometric-mean time, one per host
        self.only_scores = only_scores
        self.only_solves = only_solves
        self.solver = solver
        self.instances = instances


def join(results, solves, scores_name, solves_name, warn):
    by_host = _last_per_host(results, lambda r: r.host, scores_name, warn)
    solve_by_host = _last_per_host(solves, lambda s: s.host, solves_name, warn)
    hosts = [h for h in by_host if h in solve_by_host]
    first = solve_by_host[hosts[0]] if hosts else None
    for host in hosts:
        other = solve_by_host[host]
        # A mean over other instances, or another solver, ranks nothing.
        if (other.instances, other.solver) != (first.instances, first.solver):
            raise InputError(f"{other.where}: host {cut(host)} ran other instances or another solver "
                             f"than {first.where}; validate compares like with like")
    return Joined(
        hosts,
        {member: [float(by_host[h][member]) for h in hosts] for member, _ in SCORES},
        [1.0 / solve_by_host[h].geomean_s for h in hosts],
        [h for h in by_host if h not in solve_by_host],
        [h for h in solve_by_host if h not in by_host],
        first.solver if first else "",
        len(first.instances) if first else 0)


def ranks(values):
    """1 for the highest value; ties share the mean of their places."""
    order = sorted(range(len(values)), key=lambda i: -values[i])
    result = [0.0] * len(values)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for k in range(start, end + 1):
            result[order[k]] = (start + end) / 2 + 1
        start = end + 1
    return result


class Correlation:
    def __init__(self, member, name, rho, low, high):
        self.member = member
        self.name = name
        self.rho = rho
        self.low = low
        self.high = high


def correlate(joined):
    """Spearman's rho of each score with solver speed and a percentile
    bootstrap interval over the hosts (resamples whose ranks are all tied are
    left out, having no correlation)."""
    numpy, stats = _scipy_stats()
    speeds = numpy.array(joined.speeds)
    count = len(joined.hosts)
    rng = numpy.random.default_rng(BOOTSTRAP_SEED)
    samples = rng.integers(0, count, size=(BOOTSTRAP_RESAMPLES, count))
    tail = (1 - CONFIDENCE) / 2 * 100
    correlations = []
    for member, name in SCORES:
        scores = numpy.array(joined.scores[member])
        rho = (math.nan if numpy.all(scores == scores[0]) or numpy.all(speeds == speeds[0])
               else float(stats.spearmanr(scores, speeds)[0]))
        boot = _spearman_rows(numpy, stats, scores[samples], speeds[samples])
        boot = boot[~numpy.isnan(boot)]
        low, high = ((float(numpy.percentile(boot, tail)), float(numpy.percentile(boot, 100 - tail)))
                     if boot.size else (math.nan, math.nan))
        correlations.append(Correlation(member, name, rho, low, high))
    return correlations


def _spearman_rows(numpy, stats, x, y):
    """Spearman's rho of each row of x with the same row of y, all at once:
    Pearson's correlation of the ranks; NaN where a row's ranks are all tied."""
    rx = stats.rankdata(x, axis=1)
    ry = stats.rankdata(y, axis=1)
    rx -= rx.mean(axis=1, keepdims=True)
    ry -= ry.mean(axis=1, keepdims=True)
    spread = numpy.sqrt((rx * rx).sum(axis=1) * (ry * ry).sum(axis=1))
    with numpy.errstate(invalid="ignore", divide="ignore"):
        return numpy.where(spread > 0, (rx * ry).sum(axis=1) / spread, numpy.nan)


def most_different(joined):
    """(host, rank by score, rank by solver), largest difference first; only
    hosts whose ranks differ."""
    by_score = ranks(joined.scores["score"])
    by_solver = ranks(joined.speeds)
    rows = [(h, s, v) for h, s, v in zip(joined.hosts, by_score, by_solver) if s != v]
    rows.sort(key=lambda row: -abs(row[1] - row[2]))
    return rows[:MOST_DIFFERENT]


def _rank_text(rank):
    return f"{rank:g}"


def format_report(scores_name, solves_name, joined, correlations):
    out = [f"Score against solver speed: {len(joined.hosts)} hosts in both "
           f"{printable(scores_name)} and {printable(solves_name)}"]
    if joined.solver:
        out.append(f"Solver: {joined.solver}, geometric mean of the best times over "
                   f"{joined.instances} instances; speed is its inverse")
    if joined.only_scores:
        out.append("Without a solver result, left out: " + ", ".join(cut(h) for h in joined.only_scores))
    if joined.only_solves:
        out.append("Without a score, left out: " + ", ".join(cut(h) for h in joined.only_solves))
    out.append("")
    if correlations is None:
        out.append(f"Too few hosts to judge: {len(joined.hosts)} in both files, and a rank "
                   f"correlation needs at least {MIN_HOSTS}.")
        return "\n".join(out) + "\n"
    out.append(f"Spearman rank correlation with solver speed ({CONFIDENCE:.0%} bootstrap "
               "interval; 1 = same order, 0 = none, -1 = reversed):")
    for c in correlations:
        interval = ("[  n/a,   n/a]" if math.isnan(c.low)
                    else f"[{c.low:5.2f}, {c.high:5.2f}]")
        rho = "  n/a" if math.isnan(c.rho) else f"{c.rho:5.2f}"
        out.append(f"  {c.name:<10} {rho}  {interval}")
    subs = [c for c in correlations[1:] if not math.isnan(c.rho)]
    if subs:
        best = max(subs, key=lambda c: c.rho)
        out.append(f"The sub-score that tracks the solver best here: {best.name} "
                   f"({best.rho:.2f})")
    out.append("")
    rows = most_different(joined)
    if rows:
        out.append("Hosts whose ranks differ most (1 = highest score, fastest solver):")
        width = max(len("Host"), *(display_width(cut(h)) for h, _, _ in rows))
        out.append(f"  {'Host':<{width}}  Score rank  Solver rank")
        for host, by_score, by_solver in rows:
            out.append(f"  {cut(host)}{' ' * (width - display_width(cut(host)))}  {_rank_text(by_score):>10}  "
                       f"{_rank_text(by_solver):>11}")
    else:
        out.append("The score ranks every host as the solver does.")
    return "\n".join(out) + "\n"


def _pyplot():
    try:
        import matplotlib
    except ImportError as error:
        raise InputError(f"--html needs matplotlib (Debian: {MATPLOTLIB_PACKAGE})") from error
    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot
    return pyplot


def scatter_uri(joined):
    """Composite score against solver speed, one labelled dot per host, as a
    PNG data: URI. Labels are drawn as text, never read as markup."""
    pyplot = _pyplot()
    figure, axes = pyplot.subplots(figsize=(7, 5))
    axes.scatter(joined.speeds, joined.scores["score"], color="#2166ac")
    for host, x, y in zip(joined.hosts, joined.speeds, joined.scores["score"]):
        # A name with $ would otherwise be read as mathematics.
        axes.annotate(host.replace("$", r"\$"), (x, y), fontsize=7, xytext=(3, 3),
                      textcoords="offset points")
    axes.set_xlabel("Solver speed (1 / geometric-mean time, 1/s)")
    axes.set_ylabel("talvorin score")
    axes.set_title("Score against solver speed, one dot per host", fontsize=10)
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=100, bbox_inches="tight", metadata={"Software": None})
    pyplot.close(figure)
    return "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode("ascii")


def render_page(report_text, joined):
    rows = "".join(
        f"<tr><td>{html.escape(h)}</td><td class=n>{s:.1f}</td><td class=n>{1 / v:.4f}</td></tr>"
        for h, s, v in zip(joined.hosts, joined.scores["score"], joined.speeds))
    return ("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>"
            "<title>talvorin: score against solver</title>"
            f"<style>{STYLE}</style></head><body>\n"
            "<h1>Score against solver speed</h1>\n"
            f"<img alt='score against solver speed' src='{scatter_uri(joined)}'>\n"
            f"<pre>{html.escape(report_text)}</pre>\n"
            "<table><tr><th>Host</th><th>Score</th><th>Geometric-mean time s</th></tr>"
            f"{rows}</table>\n</body></html>\n")


def run(args, warn):
    results = read_results(args.scores, warn, need_host=True)
    solves = read_solves(args.solves, warn)
    joined = join(results, solves, args.scores, args.solves, warn)
    correlations = correlate(joined) if len(joined.hosts) >= MIN_HOSTS else None
    text = format_report(args.scores, args.solves, joined, correlations)
    if args.html:
        page = render_page(text, joined)
        try:
            with open(args.html, "w", encoding="utf-8") as out:
                out.write(page)
        except OSError as error:
            raise InputError(f"cannot write {args.html}: {error.strerror}") from error
    sys.stdout.write(text)
    return 0
