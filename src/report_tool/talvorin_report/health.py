"""Each host's history, its baselines, and a verdict a script can act on:
healthy, degraded (slower than it was and than its identical peers, in
several quiet runs, each beyond the host's own noise), inconclusive (too
few quiet runs, or too noisy, to say) or stale (not seen for a long time).

A history may hold a million lines, so it is read one line at a time and
each host keeps only its newest line, a fingerprint of each line and the
four scores of the quiet runs of its current baseline.

The rules, which docs/fleet.md and the manual page state:
- a host's runs are judged in the order of the files, each file from its
  first line: the order in which they were appended, whatever their time
  members say; a line dated in the future or before an earlier line of its
  host is counted in one warning per host;
- a line that repeats an earlier one of its host (same time and figures)
  is the same run, counted once;
- a change of version, cpu, logical_cpus, the run count of `talvorin --runs
  N` or memory (beyond the grouping's tolerance) starts a new baseline: the
  runs before it are no longer compared with;
- a host whose newest run is more than STALE_DAYS older than the newest run
  of the history is stale."""

import os
import statistics
import time as clock
from array import array
from dataclasses import dataclass, field

from . import fleet, noise
from .results import SCORES, InputError, parse_line, stream_results
from .terminal import cut, display_width, printable

HEALTHY = "healthy"
DEGRADED = "degraded"
INCONCLUSIVE = "inconclusive"
STALE = "stale"

# A host is degraded when NEEDED of its last RUNS quiet runs are low.
DEFAULT_RUNS = 3
DEFAULT_NEEDED = 2
# A host's own baseline and noise band come from at least this many quiet
# runs before the ones being judged: the median absolute deviation of fewer
# is too often near zero by chance, which would make ordinary noise a fall.
MIN_BASELINE_RUNS = 5
# ... and at most this many, the newest: a baseline follows a machine's slow
# drift over the years, and a history directory is read from each file's
# end only as far as the verdict needs.
MAX_BASELINE_RUNS = 20
# Beyond this band (three robust standard deviations of its quiet runs, as a
# fraction of their median) a host's composite moves too much between runs
# for a fall to be told from noise, and its verdict is inconclusive.
MAX_OWN_BAND = 0.25
# A host whose newest run is this much older than the newest run of the
# history is stale: retired or renamed, not degraded.
STALE_DAYS = 30
# Clocks of different machines disagree by seconds; a line more than this
# ahead of the reading machine's clock is dated in the future.
FUTURE_SLACK_SECONDS = 3600.0

# The names of the scores in a reason line, which `sinfo -R` cuts to 20
# characters: short, so that the first figure fits.
REASON_NAMES = {"score": "score", "simplex_score": "simplex", "gather_score": "gather",
                "stream_score": "bw"}
REASON_PREFIX = "talvorin: "
# A history directory holds one file per host, named for it.
HISTORY_SUFFIX = ".jsonl"
# One host's file: a line a day for 50 years is 10 MB.
MAX_HOST_FILE = 64 << 20


def disturbed(result):
    """Whether the line is not quiet: it carries a disturbance, by its own
    "disturbed" member or by a note not marked harmless. Such a run is
    evidence neither way."""
    return bool(noise.disturbances(result))


def _machine(result):
    """What must stay the same for runs to share a baseline, memory apart."""
    return (result.version, result["cpu"], result["logical_cpus"], result["runs"])


MACHINE_NAMES = ("version", "cpu", "logical_cpus", "runs")


def _change(before, before_memory, result):
    """How result's machine differs from the baseline's, or None."""
    after = _machine(result)
    for name, old, new in zip(MACHINE_NAMES, before, after):
        # A line without a version (an older recipe's) may be of any.
        if old != new and not (name == "version" and None in (old, new)):
            return f"{name} {printable(str(old))} to {printable(str(new))}"
    low, high = sorted((before_memory, result["mem_gb"]))
    if high > low * (1 + fleet.MEMORY_TOLERANCE):
        return f"mem_gb {before_memory:g} to {result['mem_gb']:g}"
    return None


class History:
    """What one host's lines leave for the verdict, in the order they were
    read: the newest line, how many lines there were, the quiet runs of the
    current baseline (time and scores), and what was odd about the lines."""

    __slots__ = ("newest", "lines", "times", "scores", "seen", "machine", "memory",
                 "change", "latest", "duplicates", "future", "out_of_order", "first_odd")

    def __init__(self):
        self.newest = None
        self.lines = 0
        self.times = array("d")
        self.scores = tuple(array("d") for _ in SCORES)
        self.seen: set[int] = set()
        self.machine = None
        self.memory = 0.0
        self.change = None  # (what changed, where) of the newest new baseline
        self.latest = None  # the newest time of a line not in the future
        self.duplicates = 0
        self.future = 0
        self.out_of_order = 0
        self.first_odd = None  # where the first line dated out of order or ahead was

    def add(self, result, now):
        fingerprint = hash((result.time, tuple(result.members.values())))
        if fingerprint in self.seen:
            self.duplicates += 1
            return
        self.seen.add(fingerprint)
        self.lines += 1
        when = result.time.timestamp() if result.time is not None else None
        if when is not None and when > now + FUTURE_SLACK_SECONDS:
            self.future += 1
            self.first_odd = self.first_odd or result.where
        elif when is not None:
            if self.latest is not None and when < self.latest:
                self.out_of_order += 1
                self.first_odd = self.first_odd or result.where
            self.latest = when if self.latest is None else max(self.latest, when)
        if self.machine is None:
            self.machine, self.memory = _machine(result), result["mem_gb"]
        else:
            change = _change(self.machine, self.memory, result)
            if change is None and self.machine[0] is None:
                self.machine = (result.version,) + self.machine[1:]
            elif change is not None:
                self.change = (change, result.where)
                self.machine, self.memory = _machine(result), result["mem_gb"]
                del self.times[:]
                for values in self.scores:
                    del values[:]
        self.newest = result
        if disturbed(result):
            return
        # A run without a time is charted at its host's time before it.
        self.times.append(when if when is not None else (self.times[-1] if self.times else 0))
        for values, (member, _) in zip(self.scores, SCORES):
            values.append(float(result[member]))

    def quiet_runs(self):
        """The quiet runs of the current baseline, in the order read, each a
        tuple of the four scores."""
        return list(zip(*self.scores))

    def newest_quiet(self):
        return tuple(values[-1] for values in self.scores)

    def quiet_series(self):
        """(times, scores) of the quiet runs, in the order read."""
        return list(self.times), list(self.scores[0])

    def oddities(self, host):
        """A warning on what was odd about the host's lines, or None."""
        said = []
        if self.duplicates:
            said.append(f"{self.duplicates} repeated line{'s' if self.duplicates != 1 else ''} "
                        "counted once")
        if self.future:
            said.append(f"{self.future} line{'s' if self.future != 1 else ''} dated in the "
                        "future")
        if self.out_of_order:
            said.append(f"{self.out_of_order} line{'s' if self.out_of_order != 1 else ''} "
                        "dated before an earlier line")
        if not said:
            return None
        where = f" (the first at {self.first_odd})" if self.first_odd else ""
        return (f"host {cut(host)}: " + ", ".join(said) + where
                + "; runs are judged in the order of the files")


def history_files(paths):
    """The files to read: each path as given, a directory as its *.jsonl
    files in name order (one file per host, as the kit writes them)."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            try:
                names = sorted(n for n in os.listdir(path) if n.endswith(HISTORY_SUFFIX))
            except OSError as error:
                raise InputError(f"cannot read {printable(path)}: {error.strerror}") from error
            if not names:
                raise InputError(f"{printable(path)} holds no *{HISTORY_SUFFIX} file")
            files += [os.path.join(path, name) for name in names]
        else:
            files.append(path)
    return files


def host_files(paths, host):
    """The files that may hold host's lines: in a directory, only its own."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            own = os.path.join(path, host + HISTORY_SUFFIX)
            if os.sep in host or host in (".", "..") or not os.path.isfile(own):
                raise InputError(f"no history of host {printable(host)} in {printable(path)}")
            files.append(own)
        else:
            files.append(path)
    return files


def each_result(paths, warn, need_host=True, found_before=False):
    """The usable results of the files, one at a time. Of several files
    (a directory's), one that is empty or unusable is named and skipped, as
    a node's file may be before its first whole line; InputError when none
    of them holds a result, and none did before (found_before)."""
    found = found_before
    for path in paths:
        try:
            for result in stream_results(path, warn, need_host):
                found = True
                yield result
        except InputError as error:
            if len(paths) == 1 and not found_before:
                raise
            warn(f"{error}; skipped")
    if not found:
        raise InputError("no file holds a talvorin result line"
                         + (" with a host" if need_host else ""))


def newest_of_own_files(paths, warn, counts):
    """For the files of a history directory, each named for its host: the
    host's last quiet line in its file, or its last line where none is
    quiet, found from the end of the file, so that fleet reads a line or two
    of each. A file that holds another host's line is read whole instead.
    counts gets the hosts and lines left out."""
    hosts = lines = 0
    for path in paths:
        host = os.path.basename(path)[:-len(HISTORY_SUFFIX)]
        try:
            with open(path, "rb") as stream:
                data = stream.read(MAX_HOST_FILE + 1)
        except OSError as error:
            warn(f"cannot read {printable(path)}: {error.strerror}; skipped")
            continue
        if len(data) > MAX_HOST_FILE:
            warn(f"{printable(path)} is larger than {MAX_HOST_FILE >> 20} MiB; skipped")
            continue
        raw = data.split(b"\n")
        newest = None
        foreign = False
        for number in range(len(raw), 0, -1):
            if not raw[number - 1].strip():
                continue
            try:
                text = raw[number - 1].decode("utf-8")
            except UnicodeDecodeError:
                continue
            said: list[str] = []
            result = parse_line(f"{path}:{number}", text, said.append, need_host=True)
            if result is None:
                continue
            if result.host != host:
                foreign = True
                break
            if newest is None or not disturbed(result):
                newest = result
            if not disturbed(result):
                break
        if foreign:
            yield from stream_results(path, warn, need_host=True)
            continue
        if newest is None:
            warn(f"{printable(path)} holds no talvorin result line of host {cut(host)}; skipped")
            continue
        others = data.count(b"\n") + (not data.endswith(b"\n")) - 1
        if others > 0:
            hosts, lines = hosts + 1, lines + others
        yield newest
    counts["hosts"], counts["lines"] = hosts, lines


def newest_runs(path, host, runs):
    """The lines of a host's own file that its verdict needs, oldest first,
    and how many older lines were left unread: found from the end of the
    file, back to `runs` quiet runs of the newest machine and version, or to
    the line that changed them. None when the file holds another host's
    line, or none of its own; such a file is read whole."""
    try:
        with open(path, "rb") as stream:
            data = stream.read(MAX_HOST_FILE + 1)
    except OSError:
        return None
    if len(data) > MAX_HOST_FILE:
        return None
    raw = data.split(b"\n")
    taken: list = []
    quiet = 0
    machine = memory = None
    number = len(raw)
    while number > 0 and quiet < runs:
        text = raw[number - 1]
        number -= 1
        if not text.strip():
            continue
        try:
            decoded = text.decode("utf-8")
        except UnicodeDecodeError:
            return None
        said: list[str] = []
        result = parse_line(f"{path}:{number + 1}", decoded, said.append, need_host=True)
        if result is None or said:
            return None  # odd lines: read whole, so that each is named
        if result.host != host:
            return None
        taken.append(result)
        if machine is None:
            machine, memory = _machine(result), result["mem_gb"]
        elif _change(machine, memory, result) is not None:
            break
        quiet += not disturbed(result)
    if not taken:
        return None
    skipped = sum(1 for text in raw[:number] if text.strip())
    return taken[::-1], skipped


def read_histories(paths, warn, need_host=True, now=None, own_files=(), runs=None):
    """Every host's History, in the order hosts first appear, and the time
    before which a host is stale (None when no line is dated). Lines without
    a host member count as one machine, named None, when need_host is
    False. The files of own_files, each a host's own in a history directory,
    are read from their end as far as `runs` quiet runs."""
    now = clock.time() if now is None else now
    histories: dict = {}

    def add(result):
        history = histories.get(result.host)
        if history is None:
            history = histories[result.host] = History()
        history.add(result, now)
        return history

    whole = []
    for path in paths:
        host = os.path.basename(path)[:-len(HISTORY_SUFFIX)]
        found = newest_runs(path, host, runs) if path in own_files and runs else None
        if found is None:
            whole.append(path)
            continue
        taken, skipped = found
        for result in taken:
            history = add(result)
        history.lines += skipped
    if whole or not histories:
        for result in each_result(whole, warn, need_host, found_before=bool(histories)):
            add(result)
    for host, history in histories.items():
        said = history.oddities(host if host is not None else "(unnamed)")
        if said:
            warn(said)
    latest = [h.latest for h in histories.values() if h.latest is not None]
    stale_before = max(latest) - STALE_DAYS * 86400 if latest else None
    return histories, stale_before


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
    quiet: int  # quiet runs the verdict looked at, of the current baseline
    lines: int
    recent: tuple = ()  # the median of each score over the last N quiet runs
    own: Reference | None = None
    group_median: Reference | None = None
    low: list = field(default_factory=list)  # (index in SCORES, median change) of degraded scores
    detail: str = ""  # the reason line of a degraded host, or why a verdict is inconclusive


def _group_references(groups, histories, option, stale_before):
    """The median of each group's hosts' newest quiet runs (stale hosts
    left out), with the band that fleet uses for a group of that size; None
    for a group too small."""
    references: dict[int, Reference | None] = {}
    for group in groups:
        newest = [histories[h.result.host].newest_quiet() for h in group.hosts
                  if histories[h.result.host].times
                  and not _stale(histories[h.result.host], stale_before)]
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


def own_band(values, option):
    """The host's own noise band for one score: three robust standard
    deviations of its quiet runs (the median absolute deviation times
    1.4826), as a fraction of their median, and at least 5 %. The runs
    being judged are among them: a spread from the few runs before them is
    too often small by chance, and the median absolute deviation hardly
    moves while fewer than half of the runs are low."""
    if option is not None:
        return noise.Band(option, noise.FROM_OPTION)
    median = statistics.median(values)
    if median <= 0:
        return noise.Band(1.0, noise.FROM_RUNS)
    deviation = statistics.median(abs(v - median) for v in values) * fleet.MAD_TO_DEVIATION
    return noise.Band(max(fleet.SPREAD_DEVIATIONS * deviation / median, fleet.MIN_SPREAD_BAND),
                      noise.FROM_RUNS)


def _own_baseline(earlier, runs, option):
    """The median of a host's earlier quiet runs, with its own noise band
    from all its quiet runs."""
    return Reference(tuple(statistics.median(run[i] for run in earlier)
                           for i in range(len(SCORES))),
                     tuple(own_band([run[i] for run in runs], option)
                           for i in range(len(SCORES))), "own")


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


def statistic(window):
    """What the figures of a verdict are, as the reports name them."""
    return f"median of the last {window} quiet run{'s' if window != 1 else ''}"


def _figures(verdict, i):
    text = f"{SCORES[i][1]} {verdict.recent[i]:.1f} vs {verdict.own.source} {verdict.own.values[i]:.1f}"
    if verdict.group_median is not None:
        text += f" {verdict.group_median.source} {verdict.group_median.values[i]:.1f}"
    return text


def reason_line(verdict, low_runs, window):
    """`talvorin: bw -51% ...`: the fact in the first 20 characters, which is
    all that `sinfo -R` shows, then the figures: the median of the last
    window runs against the references."""
    changes = " ".join(f"{REASON_NAMES[SCORES[i][0]]} {change * 100:.0f}%"
                       for i, change in verdict.low)
    figures = "; ".join(_figures(verdict, i) for i, _ in verdict.low)
    return (f"{REASON_PREFIX}{changes} ({statistic(window)}: {figures}; {low_runs} of them "
            "low)")


def _stale(history, stale_before):
    return (stale_before is not None and history.latest is not None
            and history.latest < stale_before)


def _day(seconds):
    return clock.strftime("%Y-%m-%d", clock.gmtime(seconds))


def _runs(count):
    return f"{count} quiet run{'s' if count != 1 else ''}"


def judge(host, group, history, group_reference, reference_for, option, needed, window,
          stale_before=None):
    """The verdict on one host. reference_for(result) gives the reference
    file's Reference for the host's machine, or None."""
    runs = history.quiet_runs()
    # The quiet runs the verdict looks at: the judged ones and their baseline.
    verdict = Verdict(host, group, INCONCLUSIVE,
                      min(len(runs), MAX_BASELINE_RUNS + 2 * window - 1), history.lines)
    if _stale(history, stale_before):
        verdict.verdict = STALE
        verdict.detail = (f"no run since {_day(history.latest)}, more than {STALE_DAYS} days "
                          "before the newest run of the history")
        return verdict
    # Since a change, the runs of the new machine or version are compared
    # with nothing else: a reference file describes the machines as they were.
    reference = reference_for(history.newest) if not history.change else None
    if history.change and len(runs) < MIN_BASELINE_RUNS + 2 * window - 1:
        verdict.detail = (f"a new baseline since {history.change[1]} ({history.change[0]}): "
                          f"{_runs(len(runs))} of {MIN_BASELINE_RUNS + 2 * window - 1} needed")
        return verdict
    if len(runs) < window:
        verdict.detail = f"{_runs(len(runs))} of {window} needed"
        return verdict
    verdict.recent = tuple(statistics.median(run[i] for run in runs[-window:])
                           for i in range(len(SCORES)))
    verdict.group_median = group_reference or reference
    # The runs that may move the state, and before them the baseline's.
    judged = runs[-(2 * window - 1):]
    earlier = runs[max(len(runs) - len(judged) - MAX_BASELINE_RUNS, 0):len(runs) - len(judged)]
    if len(earlier) >= MIN_BASELINE_RUNS:
        own = _own_baseline(earlier, earlier + judged, option)
    elif reference is not None:
        own, judged = reference, runs[-window:]
        verdict.group_median = group_reference
    else:
        verdict.detail = (f"no baseline: {len(earlier)} earlier quiet runs of "
                          f"{MIN_BASELINE_RUNS} needed, and no reference for its machine")
        return verdict
    verdict.own = own
    if own.source == "own" and option is None and own.bands[0].fraction > MAX_OWN_BAND:
        verdict.detail = (f"its quiet runs spread ±{own.bands[0].fraction * 100:.0f} %; use "
                          "talvorin --runs 3 or more samples")
        return verdict
    references = [own] + ([verdict.group_median] if verdict.group_median else [])
    verdict.verdict = replay(judged, references, needed, window)
    if verdict.verdict == DEGRADED:
        # The scores low in `needed` runs, or where the low runs differ in
        # which score is low, each score that was.
        counts = [0] * len(SCORES)
        low_runs = 0
        for run in runs[-window:]:
            scores = low_scores(run, references)
            low_runs += bool(scores)
            for i in scores:
                counts[i] += 1
        low = [i for i, count in enumerate(counts) if count >= needed] or [
            i for i, count in enumerate(counts) if count]
        verdict.low = sorted(((i, verdict.recent[i] / own.values[i] - 1) for i in low),
                             key=lambda item: item[1])
        verdict.detail = reason_line(verdict, low_runs, window)
    return verdict


def analyse(histories, option=None, needed=DEFAULT_NEEDED, window=DEFAULT_RUNS,
            reference_for=lambda result: None, stale_before=None):
    """The verdict on every host, in the order of `fleet`'s groups, and the groups."""
    newest = [history.newest for history in histories.values()]
    groups = fleet.group_hosts(newest)
    group_references = _group_references(groups, histories, option, stale_before)
    verdicts = []
    for group in groups:
        for host in group.hosts:
            name = host.result.host
            verdicts.append(judge(name, group.number, histories[name],
                                  group_references[group.number], reference_for, option,
                                  needed, window, stale_before))
    return verdicts, groups


EXIT_HEALTHY = 0
EXIT_DEGRADED = 2
EXIT_INCONCLUSIVE = 3


def exit_status(verdicts):
    """2 when a host is degraded, else 3 when one is inconclusive, else 0;
    stale hosts do not count."""
    kinds = {v.verdict for v in verdicts}
    if DEGRADED in kinds:
        return EXIT_DEGRADED
    return EXIT_INCONCLUSIVE if INCONCLUSIVE in kinds else EXIT_HEALTHY


def _percent(value, reference):
    return f"{(value / reference - 1) * 100:+.1f}%" if reference > 0 else "-"


def summary(verdict, window):
    """The third column of `health` for a host that is not degraded."""
    if verdict.verdict in (INCONCLUSIVE, STALE) or verdict.own is None:
        return verdict.detail
    text = f"{statistic(window)}: {_figures(verdict, 0)}"
    if verdict.own.source == "own":
        text += f" (own band ±{verdict.own.bands[0].fraction * 100:.0f}%)"
    return text


def format_health(verdicts, window):
    """One line per host: host, verdict and, tab-separated, the reason line of
    a degraded host or the figures of another."""
    return "".join(f"{printable(v.host)}\t{v.verdict}\t"
                   f"{v.detail if v.verdict == DEGRADED else summary(v, window)}\n"
                   for v in verdicts)


def history_header(window):
    return ("Host", "Group", "Lines", "Quiet", f"Median of last {window}", "Baseline", "vs own",
            "Group median", "vs group", "Verdict", "Detail")


HISTORY_NUMERIC = {1, 2, 3, 4, 5, 6, 7, 8}


def history_rows(verdicts):
    rows = []
    for v in verdicts:
        score = baseline = own = median = group = "-"
        if v.recent:
            score = f"{v.recent[0]:.1f}"
            if v.own is not None:
                baseline = f"{v.own.values[0]:.1f}"
                own = _percent(v.recent[0], v.own.values[0])
            if v.group_median is not None:
                median = f"{v.group_median.values[0]:.1f}"
                group = _percent(v.recent[0], v.group_median.values[0])
        detail = v.detail if v.verdict != HEALTHY else ""
        rows.append([cut(v.host), str(v.group), str(v.lines), str(v.quiet), score, baseline, own,
                     median, group, v.verdict, detail])
    return rows


VERDICT_KINDS = (HEALTHY, DEGRADED, INCONCLUSIVE, STALE)


def format_history(name, verdicts, groups, needed, window):
    header = history_header(window)
    cells = [list(header)] + history_rows(verdicts)
    widths = [max(display_width(row[i]) for row in cells) for i in range(len(header))]
    out = [f"{len(verdicts)} host{'s' if len(verdicts) != 1 else ''} from {printable(name)}, "
           f"{len(groups)} group{'s' if len(groups) != 1 else ''}; for each host the "
           f"{statistic(window)} of its score against its own baseline and its group's "
           "median (a degraded host's detail names every score that fell, by the same "
           "median)", ""]
    for row in cells:
        parts = [cell if i == len(row) - 1 else
                 (" " * (widths[i] - display_width(cell)) + cell if i in HISTORY_NUMERIC
                  else cell + " " * (widths[i] - display_width(cell)))
                 for i, cell in enumerate(row)]
        out.append("  ".join(parts).rstrip())
    out += ["", f"Groups: {fleet.GROUPS_ARE}"]
    for group in groups:
        out.append(f"  {group.number}  {fleet.describe_group(group)}")
    counts = {kind: sum(v.verdict == kind for v in verdicts) for kind in VERDICT_KINDS}
    out += ["", f"Degraded: {needed} of the last {window} quiet runs below both the own "
            "baseline (median of earlier quiet runs, with the host's own noise band) and the "
            "group's median by more than the noise band; runs with a note do not count",
            "Verdicts: " + ", ".join(f"{kind} {count}" for kind, count in counts.items())]
    return "\n".join(out) + "\n"
