"""A fleet at a glance: every host's scores in one table, hosts of one model
grouped, and the hosts that fall behind their group picked out."""

import csv
import statistics
from dataclasses import dataclass, field
from typing import Any

from . import calibration as calibrations
from . import noise
from .results import SCORES, TIERS, Result
from .terminal import cut, display_width, printable

# Fewer hosts than this make no median worth measuring a host against.
MIN_GROUP = 3
# From this many hosts on, a group's own spread sets its band: the median
# absolute deviation is steady enough by then.
MIN_SPREAD_GROUP = 10
# A host is an outlier beyond this many robust standard deviations (the
# median absolute deviation times 1.4826, which is the standard deviation
# for normal noise) below the median...
SPREAD_DEVIATIONS = 3.0
MAD_TO_DEVIATION = 1.4826
# ... and never for less than this: a straggler a few percent behind an
# unusually uniform fleet is not worth a look.
MIN_SPREAD_BAND = 0.05
# MemTotal moves with the kernel and the firmware's reservations: identical
# machines differ by a fraction of a percent (377.5 against 377.6 GB).
MEMORY_TOLERANCE = 0.02

BAND_SOURCES = {
    noise.FROM_GROUP: f"{SPREAD_DEVIATIONS:g} times the group's median absolute deviation "
    f"(x {MAD_TO_DEVIATION}), at least {MIN_SPREAD_BAND * 100:g}%, for groups of "
    f"{MIN_SPREAD_GROUP} hosts or more",
    noise.FROM_DOCS: f"{noise.FROM_DOCS_MEANS}, for smaller groups",
    noise.FROM_OPTION: "--noise",
}

# Spreadsheets run a cell that starts with one of these as a formula; OWASP's
# advice on CSV injection is to put a single quote in front. Its list has tab
# and CR as well, which printable() has already dropped.
FORMULA_STARTS = ("=", "+", "-", "@")


@dataclass
class Outlier:
    member: str
    name: str  # the short name of SCORES
    value: float
    median: float
    band: noise.Band

    @property
    def below(self):
        """How far below the median, as a fraction of it."""
        return (self.median - self.value) / self.median


@dataclass
class Host:
    result: Result
    group: int = 0
    outliers: list = field(default_factory=list)

    @property
    def disturbed(self):
        """Whether the line says its figures are not the machine's: a host
        below its median with such a note is no evidence of a slow machine."""
        return bool(noise.disturbances(self.result))

    @property
    def slow(self):
        return bool(self.outliers) and not self.disturbed


@dataclass
class Group:
    number: int
    cpu: str
    logical_cpus: int
    mem_low: float
    mem_high: float
    hosts: list
    medians: dict = field(default_factory=dict)  # empty for a group too small
    bands: dict = field(default_factory=dict)  # likewise


def latest_per_host(results, warn):
    """One result per host: its newest quiet line (a line without a
    disturbance), or its newest line where none is quiet; the newest by the
    recipes' time where both lines have one, otherwise the later line. A
    history holds many lines of each host, so the lines left out are counted
    in one warning. Names that differ only in case or in blanks at their
    ends are named: they are most likely one machine written two ways."""
    latest: dict[str, Result] = {}
    quiet: dict[str, bool] = {}
    spelled: dict[str, Result] = {}
    repeated: dict[str, int] = {}
    for result in results:
        earlier = latest.get(result.host)
        calm = not noise.disturbances(result)
        if earlier is None:
            first = spelled.setdefault(result.host.strip().casefold(), result)
            if first is not result:
                warn(f"{result.where}: host {cut(result.host)} differs from "
                     f"{cut(first.host)} ({first.where}) only in case or blanks; "
                     "both are used")
            latest[result.host], quiet[result.host] = result, calm
            continue
        repeated[result.host] = repeated.get(result.host, 0) + 1
        if quiet[result.host] and not calm:
            continue
        newer = (earlier.time is None or result.time is None or result.time >= earlier.time)
        if newer or (calm and not quiet[result.host]):
            latest[result.host], quiet[result.host] = result, calm
    if repeated:
        warn(left_out(len(repeated), sum(repeated.values()),
                      "(by its time member, else the later line)"))
    return list(latest.values())


def left_out(hosts, lines, newest):
    """The one warning for a history's older lines, which fleet leaves out."""
    return (f"{hosts} host{'s' if hosts != 1 else ''} on more than one line ({lines} "
            f"line{'s' if lines != 1 else ''} left out): each host's newest quiet line is "
            f"used {newest}, or its newest line where none is quiet")


def _memory_groups(members, memory):
    """Members of one cpu and logical_cpus, as (position in the file,
    member), split where memory(member) jumps: each group spans at most
    MEMORY_TOLERANCE above its smallest. Each group keeps the order of the
    file."""
    groups: list[list[tuple[int, Any]]] = []
    current: list[tuple[int, Any]] = []
    for entry in sorted(members, key=lambda entry: memory(entry[1])):
        smallest = memory(current[0][1]) if current else None
        if current and memory(entry[1]) > smallest * (1 + MEMORY_TOLERANCE):
            groups.append(sorted(current, key=lambda e: e[0]))
            current = []
        current.append(entry)
    groups.append(sorted(current, key=lambda e: e[0]))
    return groups


def group_by_machine(members, machine):
    """members (hosts of any kind) in groups of the same cpu and logical_cpus
    and mem_gb within MEMORY_TOLERANCE, as machine(member) gives those three;
    the groups largest first (ties in the order of the file)."""
    by_machine: dict[tuple[str, int], list[tuple[int, Any]]] = {}
    for position, member in enumerate(members):
        cpu, logical_cpus, _ = machine(member)
        by_machine.setdefault((cpu, logical_cpus), []).append((position, member))
    found = [(key, group) for key, entries in by_machine.items()
             for group in _memory_groups(entries, lambda m: machine(m)[2])]
    found.sort(key=lambda item: (-len(item[1]), item[1][0][0]))
    groups = []
    for number, ((cpu, logical_cpus), entries) in enumerate(found, start=1):
        grouped = [member for _, member in entries]
        memory = [machine(m)[2] for m in grouped]
        groups.append(Group(number, cpu, logical_cpus, min(memory), max(memory), grouped))
    return groups


def group_hosts(results):
    """The groups of the results' hosts, largest first (ties in the order of
    the file), each host knowing its group's number."""
    groups = group_by_machine(
        [Host(r) for r in results], lambda h: (h.result["cpu"], h.result["logical_cpus"],
                                               h.result["mem_gb"]))
    for group in groups:
        for host in group.hosts:
            host.group = group.number
    return groups


def group_band(values, median, option):
    """The band for one figure of a group big enough to have medians."""
    if option is not None:
        return noise.Band(option, noise.FROM_OPTION)
    if len(values) < MIN_SPREAD_GROUP or median <= 0:
        return None
    deviation = statistics.median(abs(v - median) for v in values) * MAD_TO_DEVIATION
    return noise.Band(max(SPREAD_DEVIATIONS * deviation / median, MIN_SPREAD_BAND),
                      noise.FROM_GROUP)


def find_outliers(group, noise_option=None):
    """Fills in the group's medians and bands and each host's outliers; a
    group too small is left as it is."""
    if len(group.hosts) < MIN_GROUP:
        return
    for member, _ in SCORES:
        values = [h.result[member] for h in group.hosts]
        median = group.medians[member] = statistics.median(values)
        group.bands[member] = (group_band(values, median, noise_option)
                               or noise.Band(noise.REPEATABILITY[member], noise.FROM_DOCS))
    for host in group.hosts:
        for member, name in SCORES:
            value, median, band = host.result[member], group.medians[member], group.bands[member]
            if value < median and noise.beyond_noise(median, value, band):
                host.outliers.append(Outlier(member, name, value, median, band))


def analyse(results, noise_option=None):
    """The hosts sorted by score, best first (ties by name), and their groups."""
    groups = group_hosts(results)
    for group in groups:
        find_outliers(group, noise_option)
    hosts = [host for group in groups for host in group.hosts]
    hosts.sort(key=lambda h: (-h.result["score"], h.result.host))
    return hosts, groups


def tier_counts(hosts):
    counts = dict.fromkeys(TIERS, 0)
    for host in hosts:
        counts[host.result["tier"]] += 1
    return counts


def messages(result):
    """The host's warnings, then its notes, as one cell."""
    return "; ".join(result.warnings + [f"note: {text}" for text in result.notes])


def below_median(host):
    figures = ", ".join(f"{o.name} -{o.below * 100:.0f}%" for o in host.outliers)
    return f"{DISTURBED}: {figures}" if figures and host.disturbed else figures


HEADER = ("Host", "Group", "Tier", "Score", "Simplex", "Gather", "Bandwidth", "Below median",
          "Warnings and notes")
NUMERIC_COLUMNS = {1, 3, 4, 5, 6}


def table_rows(hosts):
    """The table's cells, one row per host, figures with one decimal."""
    return [[h.result.host, str(h.group), h.result["tier"]]
            + [f"{h.result[member]:.1f}" for member, _ in SCORES]
            + [below_median(h), messages(h.result)] for h in hosts]


# The warnings and notes of one host, in the terminal, at most this wide.
MESSAGES_COLUMNS = 200


def format_table(rows):
    # Numbers are right-aligned, texts left-aligned; the last column is not
    # padded. Names are cut, so that one long name does not widen every line.
    cells = [list(HEADER)] + [[cut(row[0])] + [printable(cell) for cell in row[1:-1]]
                              + [cut(row[-1], MESSAGES_COLUMNS)] for row in rows]
    widths = [max(display_width(row[i]) for row in cells) for i in range(len(HEADER))]
    lines = []
    for row in cells:
        parts = []
        for i, cell in enumerate(row):
            padding = " " * (widths[i] - display_width(cell))
            if i == len(row) - 1:
                parts.append(cell)
            else:
                parts.append(padding + cell if i in NUMERIC_COLUMNS else cell + padding)
        lines.append("  ".join(parts).rstrip())
    return lines


def memory_range(group):
    """The group's mem_gb: one figure, or the lowest and highest."""
    if f"{group.mem_low:.1f}" == f"{group.mem_high:.1f}":
        return f"{group.mem_low:.1f}"
    return f"{group.mem_low:.1f}-{group.mem_high:.1f}"


def describe_memory(group):
    return f"{memory_range(group)} GB"


def describe_group(group, columns=80):
    return f"{cut(group.cpu, columns)}, {group.logical_cpus} logical CPUs, {describe_memory(group)}"


def describe_outlier(outlier):
    band = outlier.band
    return (f"{outlier.name} {outlier.value:.1f}, {outlier.below * 100:.1f}% below the median "
            f"{outlier.median:.1f} (noise band ±{band.fraction * 100:.1f}%, {band.source})")


def describe_bands(groups):
    """Where the groups' noise bands came from, as one sentence; "" when no
    group was big enough to have one."""
    sources = dict.fromkeys(band.source for g in groups for band in g.bands.values())
    if not sources:
        return ""
    return "Noise bands: " + "; ".join(f"{s}: {BAND_SOURCES[s]}" for s in sources)


DISTURBED = "disturbed"
DISTURBED_ARE = ("below the median too, but their lines carry a note that the figures are "
                 "not the machine's; rate them again when they are quiet")


def describe_disturbed(hosts):
    """How many lines carry a disturbing note, as one sentence; "" when none do."""
    count, kinds = noise.count_disturbed([h.result for h in hosts])
    if not count:
        return ""
    return (f"Disturbed lines: {count} of {len(hosts)} ({kinds}); a host among them below "
            "its group's median is not named slow")


GROUPS_ARE = (f"hosts with the same cpu and logical_cpus, and mem_gb within "
              f"{MEMORY_TOLERANCE * 100:g}%")


def expected_solver_speed(outlier, calibration):
    """What a composite below its group's median means for the solver by the
    calibration, as "; solver speed expected 11.2% [6.0, 16.1] below"; ""
    for another figure or without a calibration."""
    if calibration is None or outlier.member != "score" or outlier.value <= 0:
        return ""
    ratio, low, high = calibrations.expected_ratio(calibration, outlier.value / outlier.median)
    return (f"; solver speed expected {(1 - ratio) * 100:.1f}% [{(1 - high) * 100:.1f}, "
            f"{(1 - low) * 100:.1f}] below")


def _outlier_lines(flagged, width, calibration=None):
    """A line per figure of each (host, its name as shown), names padded to width."""
    return [f"  {shown}{' ' * (width - display_width(shown))}  group {host.group}  "
            f"{describe_outlier(o)}{expected_solver_speed(o, calibration)}"
            for host, shown in flagged for o in host.outliers]


def format_report(name, hosts, groups, calibration=None):
    out = [f"{len(hosts)} host{'s' if len(hosts) != 1 else ''} from {printable(name)}, "
           f"{len(groups)} group{'s' if len(groups) != 1 else ''}", ""]
    out += format_table(table_rows(hosts))
    out += ["", f"Groups: {GROUPS_ARE}"]
    for group in groups:
        count = f"{len(group.hosts)} host{'s' if len(group.hosts) != 1 else ''}"
        out.append(f"  {group.number}  {count}  {describe_group(group)}")
        if group.medians:
            medians = ", ".join(f"{n} {group.medians[m]:.1f}" for m, n in SCORES)
            out.append(f"       medians: {medians}")
        else:
            out.append(f"       too few hosts to pick out outliers ({MIN_GROUP} needed)")
    flagged = [(host, cut(host.result.host)) for host in hosts if host.outliers]
    width = max((display_width(shown) for _, shown in flagged), default=0)
    out += ["", "Outliers: more than the noise band below the group's median"]
    out += (_outlier_lines([(h, shown) for h, shown in flagged if h.slow], width, calibration)
            or ["  none"])
    if calibration is not None:
        out.append("Solver speed: the score's ratio to the median raised to the calibration's "
                   f"slope ({calibrations.describe(calibration)})")
    disturbed = _outlier_lines([(h, shown) for h, shown in flagged if h.disturbed], width,
                               calibration)
    if disturbed:
        out += [f"{DISTURBED.capitalize()}: {DISTURBED_ARE}"] + disturbed
    bands = describe_bands(groups)
    if bands:
        out.append(bands)
    said = describe_disturbed(hosts)
    if said:
        out += ["", said]
    counts = tier_counts(hosts)
    out += ["", "Tiers: " + ", ".join(f"{tier} {counts[tier]}" for tier in TIERS)]
    return "\n".join(out) + "\n"


def spreadsheet_safe(cell):
    """A text cell that no spreadsheet runs as a formula and no terminal
    takes for an escape sequence, with its text whole."""
    cell = printable(cell)
    return "'" + cell if cell.startswith(FORMULA_STARTS) else cell


def write_csv(stream, hosts):
    writer = csv.writer(stream, lineterminator="\n")
    writer.writerow(["host", "group", "tier"] + [member for member, _ in SCORES]
                    + ["below_median", "warnings_and_notes"])
    # The figures are numbers this program wrote; the rest came from files.
    figures = range(3, 3 + len(SCORES))
    writer.writerows([cell if i in figures else spreadsheet_safe(cell)
                      for i, cell in enumerate(row)] for row in table_rows(hosts))
