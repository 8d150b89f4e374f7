"""A fleet at a glance: every host's scores in one table, hosts of one model
grouped, and the hosts that fall behind their group picked out."""

import csv
import statistics
from dataclasses import dataclass, field

from . import noise
from .terminal import display_width, printable
from .results import SCORES, TIERS

# Fewer hosts than this make no median worth measuring a host against.
MIN_GROUP = 3

BAND_SOURCES = {
    noise.FROM_RANGE: "the host's own score range over the runs of --runs",
    noise.FROM_DOCS: "the repeatability measured in docs/methodology.md, "
    "for hosts that ran once",
    noise.FROM_OPTION: "--noise",
}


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
    result: object  # results.Result
    group: int = 0
    bands: dict = field(default_factory=dict)  # empty when its group is too small
    outliers: list = field(default_factory=list)


@dataclass
class Group:
    number: int
    cpu: str
    logical_cpus: int
    mem_gb: float
    hosts: list
    medians: dict = field(default_factory=dict)  # empty for a group too small


def latest_per_host(results, warn):
    """One result per host: the newest by the recipes' time where both lines
    have one, otherwise the later line; each line left out is named."""
    latest = {}
    for result in results:
        earlier = latest.get(result.host)
        if earlier is None:
            latest[result.host] = result
            continue
        dated = earlier.time is not None and result.time is not None
        if dated and earlier.time > result.time:
            warn(f"{result.where}: host {printable(result.host)} again (also {earlier.where}); "
                 "the newer line is used")
            continue
        warn(f"{result.where}: host {printable(result.host)} again (also {earlier.where}); "
             + ("the newer line is used" if dated else "the later line is used"))
        latest[result.host] = result
    return list(latest.values())


def group_key(result):
    return (result["cpu"], result["logical_cpus"], result["mem_gb"])


def group_hosts(results):
    """The groups, largest first (ties in the order of the file), each host
    knowing its group's number."""
    by_key = {}
    for result in results:
        by_key.setdefault(group_key(result), []).append(Host(result))
    ordered = sorted(by_key.items(), key=lambda item: -len(item[1]))
    groups = []
    for number, ((cpu, logical_cpus, mem_gb), hosts) in enumerate(ordered, start=1):
        for host in hosts:
            host.group = number
        groups.append(Group(number, cpu, logical_cpus, mem_gb, hosts))
    return groups


def find_outliers(group, noise_option=None):
    """Fills in the group's medians and each host's bands and outliers; a
    group too small is left as it is."""
    if len(group.hosts) < MIN_GROUP:
        return
    for member, _ in SCORES:
        group.medians[member] = statistics.median(h.result[member] for h in group.hosts)
    for host in group.hosts:
        host.bands = noise.host_bands(host.result, noise_option)
        for member, name in SCORES:
            value, median, band = host.result[member], group.medians[member], host.bands[member]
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
    return ", ".join(f"{o.name} -{o.below * 100:.0f}%" for o in host.outliers)


HEADER = ("Host", "Group", "Tier", "Score", "Simplex", "Gather", "Bandwidth", "Below median",
          "Warnings and notes")
NUMERIC_COLUMNS = {1, 3, 4, 5, 6}


def table_rows(hosts):
    """The table's cells, one row per host, figures with one decimal."""
    return [[h.result.host, str(h.group), h.result["tier"]]
            + [f"{h.result[member]:.1f}" for member, _ in SCORES]
            + [below_median(h), messages(h.result)] for h in hosts]


def format_table(rows):
    # Numbers are right-aligned, texts left-aligned; the last column is not padded.
    cells = [list(HEADER)] + [[printable(cell) for cell in row] for row in rows]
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


def describe_group(group):
    return f"{group.cpu}, {group.logical_cpus} logical CPUs, {group.mem_gb:.1f} GB"


def format_report(name, hosts, groups):
    out = [f"{len(hosts)} host{'s' if len(hosts) != 1 else ''} from {printable(name)}, "
           f"{len(groups)} group{'s' if len(groups) != 1 else ''}", ""]
    out += format_table(table_rows(hosts))
    out += ["", "Groups: hosts with the same cpu, logical_cpus and mem_gb"]
    for group in groups:
        count = f"{len(group.hosts)} host{'s' if len(group.hosts) != 1 else ''}"
        out.append(f"  {group.number}  {count}  {printable(describe_group(group))}")
        if group.medians:
            medians = ", ".join(f"{n} {group.medians[m]:.1f}" for m, n in SCORES)
            out.append(f"       medians: {medians}")
        else:
            out.append(f"       too few hosts to pick out outliers ({MIN_GROUP} needed)")
    out += ["", "Outliers: more than the noise band below the group's median"]
    flagged = [(host, printable(host.result.host)) for host in hosts if host.outliers]
    width = max((display_width(name) for _, name in flagged), default=0)
    for host, name in flagged:
        name += " " * (width - display_width(name))
        for o in host.outliers:
            out.append(f"  {name}  group {host.group}  {o.name} "
                       f"{o.value:.1f}, {o.below * 100:.1f}% below the median {o.median:.1f} "
                       f"(noise band ±{o.band.fraction * 100:.1f}%, {o.band.source})")
    if not flagged:
        out.append("  none")
    sources = dict.fromkeys(band.source for h in hosts for band in h.bands.values())
    if sources:
        out.append("Noise bands: " + "; ".join(f"{s}: {BAND_SOURCES[s]}" for s in sources))
    counts = tier_counts(hosts)
    out += ["", "Tiers: " + ", ".join(f"{tier} {counts[tier]}" for tier in TIERS)]
    return "\n".join(out) + "\n"


def write_csv(stream, hosts):
    writer = csv.writer(stream, lineterminator="\n")
    writer.writerow(["host", "group", "tier"] + [member for member, _ in SCORES]
                    + ["below_median", "warnings_and_notes"])
    writer.writerows(table_rows(hosts))
