"""Each host's history, its baselines, and a verdict a script can act on:
healthy, degraded (slower than it was and than its identical peers, in
several quiet runs), or inconclusive (too few quiet runs to say).

A history may hold a million lines, so it is read one line at a time and
each host keeps only its newest line and the four scores and times of its
quiet runs."""

import statistics
from array import array
from dataclasses import dataclass, field

from . import fleet, noise
from .results import SCORES, stream_results
from .terminal import cut, display_width, printable

HEALTHY = "healthy"
DEGRADED = "degraded"
INCONCLUSIVE = "inconclusive"

# A host is degraded when NEEDED of its last RUNS quiet runs are low.
DEFAULT_RUNS = 3
DEFAULT_NEEDED = 2
# A host's own baseline is the median of at least this many quiet runs
# before the ones being judged; with fewer, a reference file stands in.
MIN_BASELINE_RUNS = 3

# The names of the scores in a reason line, which `sinfo -R` cuts to 20
# characters: short, so that the first figure fits.
REASON_NAMES = {"score": "score", "simplex_score": "simplex", "gather_score": "gather",
                "stream_score": "bw"}
REASON_PREFIX = "talvorin: "


def disturbed(result):
    """Whether the benchmark said a figure is not the machine's: a busy
    machine, a CPU quota, an affinity mask. Such a run is evidence neither
    way; a note on an ignored argument says nothing of the figures."""
    return bool(noise.disturbances(result))


class History:
    """What one host's lines leave for the verdict: its newest line, how many
    lines there were, and the time and scores of each quiet run."""

    __slots__ = ("newest", "lines", "times", "scores", "_last_time")

    def __init__(self):
        self.newest = None
        self.lines = 0
        self.times = array("d")
        self.scores = tuple(array("d") for _ in SCORES)
        self._last_time = float("-inf")

    def add(self, result):
        self.lines += 1
        # A line without a time sorts after the host's line before it.
        when = result.time.timestamp() if result.time is not None else self._last_time
        self._last_time = when
        if self.newest is None or when >= _time_of(self.newest, when):
            self.newest = result
        if disturbed(result):
            return
        self.times.append(when)
        for values, (member, _) in zip(self.scores, SCORES):
            values.append(float(result[member]))

    def quiet_runs(self):
        """The quiet runs, oldest first, each a tuple of the four scores."""
        order = sorted(range(len(self.times)), key=self.times.__getitem__)
        return [tuple(values[i] for values in self.scores) for i in order]

    def newest_quiet(self):
        """The scores of the newest quiet run (the later line at equal times)."""
        newest = max(range(len(self.times)), key=lambda i: (self.times[i], i))
        return tuple(values[newest] for values in self.scores)

    def quiet_series(self):
        """(times, scores) of the quiet runs, oldest first."""
        order = sorted(range(len(self.times)), key=self.times.__getitem__)
        return [self.times[i] for i in order], [self.scores[0][i] for i in order]


def _time_of(result, default):
    return result.time.timestamp() if result.time is not None else default


def read_histories(paths, warn, need_host=True):
    """Every host's History, in the order hosts first appear. Lines without
    a host member count as one machine, named None, when need_host is
    False."""
    histories: dict = {}
    for path in paths:
        for result in stream_results(path, warn, need_host):
            history = histories.get(result.host)
            if history is None:
                history = histories[result.host] = History()
            history.add(result)
    return histories


@dataclass
class Reference:
    """What a host's runs are measured against: one value and one band per score."""
    values: tuple
    bands: tuple
    source: str  # "own", "group" or "reference", as the reason line names it


@dataclass
class Verdict:
    host: str
    group: int
    verdict: str
    quiet: int  # quiet runs
    lines: int
    newest: tuple = ()  # the newest quiet run's scores
    own: Reference | None = None
    group_median: Reference | None = None
    low: list = field(default_factory=list)  # (index in SCORES, median change) of degraded scores
    detail: str = ""  # the reason line of a degraded host, or why a verdict is inconclusive


def _group_references(groups, histories, option):
    """The median of each group's hosts' newest quiet runs, with the band
    that fleet uses for a group of that size; None for a group too small."""
    references: dict[int, Reference | None] = {}
    for group in groups:
        newest = [histories[h.result.host].newest_quiet() for h in group.hosts
                  if histories[h.result.host].times]
        if len(newest) < fleet.MIN_GROUP:
            references[group.number] = None
            continue
        values, bands = [], []
        for i, (member, _) in enumerate(SCORES):
            column = [run[i] for run in newest]
            median = statistics.median(column)
            band = (fleet.group_band(column, median, option)
                    or noise.Band(noise.REPEATABILITY[member], noise.FROM_DOCS))
            values.append(median)
            bands.append(band)
        references[group.number] = Reference(tuple(values), tuple(bands), "group")
    return references


def _own_baseline(earlier, group_reference, option):
    """The median of a host's earlier quiet runs, with the group's band (or
    the documented repeatability)."""
    values = tuple(statistics.median(run[i] for run in earlier) for i in range(len(SCORES)))
    if group_reference is not None:
        bands = group_reference.bands
    else:
        bands = tuple(noise.Band(option, noise.FROM_OPTION) if option is not None
                      else noise.Band(noise.REPEATABILITY[m], noise.FROM_DOCS)
                      for m, _ in SCORES)
    return Reference(values, bands, "own")


def _below(value, reference, i):
    median = reference.values[i]
    return value < median and noise.beyond_noise(median, value, reference.bands[i])


def low_scores(run, references):
    """The indexes of the scores of one run that are below every reference
    by more than its band."""
    return [i for i in range(len(SCORES))
            if all(_below(run[i], reference, i) for reference in references)]


def replay(runs, references, needed, window):
    """The state after the last of runs, each window of `window` runs moving
    it: to degraded when `needed` of them are low, back to healthy only when
    `needed` of them are not; when both or neither hold, it stays."""
    state = HEALTHY
    lows = [bool(low_scores(run, references)) for run in runs]
    for end in range(window, len(runs) + 1):
        low = sum(lows[end - window:end])
        entering, leaving = low >= needed, window - low >= needed
        if entering and not leaving:
            state = DEGRADED
        elif leaving and not entering:
            state = HEALTHY
    return state


def reason_line(verdict, medians, low_runs, window):
    """`talvorin: bw -51% ...`: the fact in the first 20 characters, which is
    all that `sinfo -R` shows, then the figures: the median of the last
    window runs against the references."""
    changes = " ".join(f"{REASON_NAMES[SCORES[i][0]]} {change * 100:.0f}%"
                       for i, change in verdict.low)
    figures = "; ".join(
        f"{SCORES[i][1]} {medians[i]:.1f} vs {verdict.own.source} {verdict.own.values[i]:.1f}"
        + (f" group {verdict.group_median.values[i]:.1f}" if verdict.group_median else "")
        for i, _ in verdict.low)
    return (f"{REASON_PREFIX}{changes} ({figures}; {low_runs} of the last {window} quiet "
            "runs low)")


def judge(host, group, history, group_reference, reference_for, option, needed, window):
    """The verdict on one host. reference_for(result) gives the reference
    file's Reference for a host without a baseline of its own, or None."""
    runs = history.quiet_runs()
    verdict = Verdict(host, group, INCONCLUSIVE, len(runs), history.lines)
    if len(runs) < window:
        verdict.detail = f"{len(runs)} quiet run{'s' if len(runs) != 1 else ''} of {window} needed"
        return verdict
    verdict.newest = runs[-1]
    verdict.group_median = group_reference
    # The runs that may move the state, and before them the baseline's.
    judged = runs[-(2 * window - 1):]
    earlier = runs[:len(runs) - len(judged)]
    own = (_own_baseline(earlier, group_reference, option)
           if len(earlier) >= MIN_BASELINE_RUNS else reference_for(history.newest))
    if own is None:
        verdict.detail = (f"no baseline: {len(earlier)} earlier quiet runs of "
                          f"{MIN_BASELINE_RUNS} needed, and no reference for its group")
        return verdict
    verdict.own = own
    if own.source != "own":
        judged = runs[-window:]
    references = [own] + ([group_reference] if group_reference else [])
    verdict.verdict = replay(judged, references, needed, window)
    if verdict.verdict == DEGRADED:
        # The scores low in `needed` runs, or where the low runs differ in
        # which score is low, each score that was.
        last = runs[-window:]
        counts = [0] * len(SCORES)
        low_runs = 0
        for run in last:
            scores = low_scores(run, references)
            low_runs += bool(scores)
            for i in scores:
                counts[i] += 1
        low = [i for i, count in enumerate(counts) if count >= needed] or [
            i for i, count in enumerate(counts) if count]
        medians = [statistics.median(run[i] for run in last) for i in range(len(SCORES))]
        verdict.low = sorted(((i, medians[i] / own.values[i] - 1) for i in low),
                             key=lambda item: item[1])
        verdict.detail = reason_line(verdict, medians, low_runs, window)
    return verdict


def analyse(histories, option=None, needed=DEFAULT_NEEDED, window=DEFAULT_RUNS,
            reference_for=lambda result: None):
    """The verdict on every host, in the order of `fleet`'s groups, and the groups."""
    newest = [history.newest for history in histories.values()]
    groups = fleet.group_hosts(newest)
    group_references = _group_references(groups, histories, option)
    verdicts = []
    for group in groups:
        for host in group.hosts:
            name = host.result.host
            verdicts.append(judge(name, group.number, histories[name],
                                  group_references[group.number], reference_for, option,
                                  needed, window))
    return verdicts, groups


EXIT_HEALTHY = 0
EXIT_DEGRADED = 2
EXIT_INCONCLUSIVE = 3


def exit_status(verdicts):
    """2 when a host is degraded, else 3 when one is inconclusive, else 0."""
    kinds = {v.verdict for v in verdicts}
    if DEGRADED in kinds:
        return EXIT_DEGRADED
    return EXIT_INCONCLUSIVE if INCONCLUSIVE in kinds else EXIT_HEALTHY


def _change(value, reference):
    return f"{(value / reference - 1) * 100:+.1f}%" if reference > 0 else "-"


def summary(verdict):
    """The third column of `health` for a host that is not degraded."""
    if verdict.verdict == INCONCLUSIVE or verdict.own is None:
        return verdict.detail
    text = f"score {verdict.newest[0]:.1f} vs {verdict.own.source} {verdict.own.values[0]:.1f}"
    if verdict.group_median is not None:
        text += f" group {verdict.group_median.values[0]:.1f}"
    return text


def format_health(verdicts):
    """One line per host: host, verdict and, tab-separated, the reason line of
    a degraded host or the figures of another."""
    return "".join(f"{printable(v.host)}\t{v.verdict}\t"
                   f"{v.detail if v.verdict == DEGRADED else summary(v)}\n" for v in verdicts)


HISTORY_HEADER = ("Host", "Group", "Lines", "Quiet", "Score", "Baseline", "vs own", "Group median",
                  "vs group", "Verdict", "Detail")
HISTORY_NUMERIC = {1, 2, 3, 4, 5, 6, 7, 8}


def history_rows(verdicts):
    rows = []
    for v in verdicts:
        score = baseline = own = median = group = "-"
        if v.newest:
            score = f"{v.newest[0]:.1f}"
            if v.own is not None:
                baseline = f"{v.own.values[0]:.1f}"
                own = _change(v.newest[0], v.own.values[0])
            if v.group_median is not None:
                median = f"{v.group_median.values[0]:.1f}"
                group = _change(v.newest[0], v.group_median.values[0])
        detail = v.detail if v.verdict != HEALTHY else ""
        rows.append([cut(v.host), str(v.group), str(v.lines), str(v.quiet), score, baseline, own,
                     median, group, v.verdict, detail])
    return rows


def format_history(name, verdicts, groups, needed, window):
    cells = [list(HISTORY_HEADER)] + history_rows(verdicts)
    widths = [max(display_width(row[i]) for row in cells) for i in range(len(HISTORY_HEADER))]
    out = [f"{len(verdicts)} host{'s' if len(verdicts) != 1 else ''} from {printable(name)}, "
           f"{len(groups)} group{'s' if len(groups) != 1 else ''}; the score of the newest "
           "quiet run against the host's own baseline and its group's median (a degraded "
           "host's detail names every score that fell)", ""]
    for row in cells:
        parts = [cell if i == len(row) - 1 else
                 (" " * (widths[i] - display_width(cell)) + cell if i in HISTORY_NUMERIC
                  else cell + " " * (widths[i] - display_width(cell)))
                 for i, cell in enumerate(row)]
        out.append("  ".join(parts).rstrip())
    out += ["", f"Groups: {fleet.GROUPS_ARE}"]
    for group in groups:
        out.append(f"  {group.number}  {fleet.describe_group(group)}")
    counts = {kind: sum(v.verdict == kind for v in verdicts)
              for kind in (HEALTHY, DEGRADED, INCONCLUSIVE)}
    out += ["", f"Degraded: {needed} of the last {window} quiet runs below both the own "
            "baseline (median of earlier quiet runs) and the group's median by more than the "
            "noise band; runs with a note do not count",
            "Verdicts: " + ", ".join(f"{kind} {count}" for kind, count in counts.items())]
    return "\n".join(out) + "\n"
