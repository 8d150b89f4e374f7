"""The fleet as one self-contained web page: the charts are PNG images inside
the page as data: URIs, the style sheet is inline, and nothing is fetched."""

import base64
import html
import io
import random
import warnings

from . import fleet
from .results import SCORES, TIERS

MATPLOTLIB_PACKAGE = "python3-matplotlib"

TIER_COLOURS = {"S": "#6a3d9a", "A": "#1b7837", "B": "#2166ac", "C": "#e08214", "D": "#b2182b"}
OUTLIER_COLOUR = "#d6004c"

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.outlier td { background: #fde0e6; }
img { max-width: 100%; display: block; margin: 0.5em 0 1.5em; }
"""


class MissingMatplotlib(Exception):
    pass


def _pyplot():
    try:
        import matplotlib
    except ImportError as error:
        raise MissingMatplotlib(
            f"--html needs matplotlib (Debian: {MATPLOTLIB_PACKAGE})") from error
    matplotlib.use("Agg")  # no display: draw into memory only
    import matplotlib.pyplot as pyplot
    return pyplot


def _data_uri(pyplot, figure):
    buffer = io.BytesIO()
    # Fixed metadata, so that the same fleet gives the same bytes.
    figure.savefig(buffer, format="png", dpi=100, bbox_inches="tight", metadata={"Software": None})
    pyplot.close(figure)
    return "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode("ascii")


def score_chart(pyplot, hosts):
    """The composite per host, best first, coloured by tier."""
    figure, axes = pyplot.subplots(figsize=(min(24, max(6, 0.28 * len(hosts) + 1.5)), 3.6))
    positions = range(len(hosts))
    axes.bar(positions, [h.result["score"] for h in hosts],
             color=[TIER_COLOURS[h.result["tier"]] for h in hosts])
    axes.set_xticks(list(positions))
    axes.set_xticklabels([h.result.host for h in hosts], rotation=90, fontsize=7)
    for label, host in zip(axes.get_xticklabels(), hosts):
        if host.outliers:
            label.set_color(OUTLIER_COLOUR)
    axes.set_ylabel("Score")
    axes.set_xlim(-0.6, len(hosts) - 0.4)
    present = [t for t in TIERS if any(h.result["tier"] == t for h in hosts)]
    axes.legend(handles=[pyplot.Rectangle((0, 0), 1, 1, color=TIER_COLOURS[t]) for t in present],
                labels=[f"tier {t}" for t in present], fontsize=8, loc="upper right")
    axes.set_title("Score per host (names in red: outliers)", fontsize=10)
    return figure


def group_chart(pyplot, groups):
    """One row per group, one column per sub-score, each with its own scale:
    a box over the group's hosts, every host as a dot, each outlier as a
    cross with its name, and the outlier threshold as a dashed line."""
    figure, grid = pyplot.subplots(len(groups), 3, figsize=(8, 1.9 * len(groups) + 0.4),
                                   squeeze=False)
    jitter = random.Random(1)  # the same page for the same fleet
    for group, row in zip(groups, grid):
        row[0].set_ylabel(f"group {group.number}")
        for axes, (member, name) in zip(row, SCORES[1:]):
            values = [h.result[member] for h in group.hosts]
            if group.medians:
                axes.boxplot(values, positions=[0], widths=0.5, showfliers=False)
                bands = {h.bands[member].fraction for h in group.hosts}
                if len(bands) == 1:
                    axes.axhline(group.medians[member] * (1 - bands.pop()), color=OUTLIER_COLOUR,
                                 linestyle="--", linewidth=0.8)
            for host, value in zip(group.hosts, values):
                x = jitter.uniform(-0.12, 0.12)
                if any(o.member == member for o in host.outliers):
                    axes.plot(x, value, "x", color=OUTLIER_COLOUR, markersize=8, markeredgewidth=2)
                    axes.annotate(host.result.host, (x, value), fontsize=7, color=OUTLIER_COLOUR,
                                  xytext=(5, -3), textcoords="offset points")
                else:
                    axes.plot(x, value, ".", color="#555555", markersize=4)
            axes.set_xticks([])
            axes.set_xlim(-0.5, 0.8)
            axes.tick_params(labelsize=7)
            if group is groups[0]:
                axes.set_title(name, fontsize=10)
    figure.tight_layout()
    return figure


def _cell(text, numeric=False):
    opening = "<td class=\"n\">" if numeric else "<td>"
    return f"{opening}{html.escape(text)}</td>"


def render(name, hosts, groups):
    """The whole page as text."""
    pyplot = _pyplot()
    # Host names in scripts that the chart font lacks still appear in the
    # tables; matplotlib's warning about the missing glyphs would only be noise.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing")
        scores = _data_uri(pyplot, score_chart(pyplot, hosts))
        subscores = _data_uri(pyplot, group_chart(pyplot, groups))
    counts = fleet.tier_counts(hosts)
    out = [
        "<!DOCTYPE html>",
        "<html lang=\"en\"><head><meta charset=\"utf-8\">",
        f"<title>talvorin fleet: {html.escape(name)}</title><style>{STYLE}</style></head><body>",
        f"<h1>talvorin fleet: {html.escape(name)}</h1>",
        f"<p>{len(hosts)} hosts in {len(groups)} groups (hosts with the same cpu, logical_cpus "
        "and mem_gb).</p>",
        "<h2>Tiers</h2>",
        "<table id=\"tiers\"><tr>" + "".join(f"<th>{t}</th>" for t in TIERS) + "</tr><tr>"
        + "".join(_cell(str(counts[t]), True) for t in TIERS) + "</tr></table>",
        "<h2>Outliers</h2>",
        "<ul id=\"outliers\">",
    ]
    flagged = [h for h in hosts if h.outliers]
    for host in flagged:
        for o in host.outliers:
            out.append(f"<li>{html.escape(host.result.host)} (group {host.group}): {o.name} "
                       f"{o.value:.1f}, {o.below * 100:.1f}% below the group's median "
                       f"{o.median:.1f} (noise band ±{o.band.fraction * 100:.1f}%, "
                       f"{html.escape(fleet.BAND_SOURCES[o.band.source])})</li>")
    if not flagged:
        out.append("<li>none</li>")
    out += [
        "</ul>",
        f"<img id=\"scores\" alt=\"Score per host, coloured by tier\" src=\"{scores}\">",
        f"<img id=\"subscores\" alt=\"Sub-scores per group\" src=\"{subscores}\">",
        "<p>Each row is a group, each column a sub-score with its own scale. The dashed line "
        "is the group's median less the noise band: a host below it is an outlier.</p>",
        "<h2>Groups</h2>",
        "<table id=\"groups\"><tr><th>Group</th><th>Hosts</th><th>cpu</th><th>logical_cpus</th>"
        "<th>mem_gb</th>" + "".join(f"<th>Median {n}</th>" for _, n in SCORES) + "</tr>",
    ]
    for group in groups:
        medians = [_cell(f"{group.medians[m]:.1f}" if group.medians else "", True)
                   for m, _ in SCORES]
        out.append("<tr>" + _cell(str(group.number), True) + _cell(str(len(group.hosts)), True)
                   + _cell(group.cpu) + _cell(str(group.logical_cpus), True)
                   + _cell(f"{group.mem_gb:.1f}", True) + "".join(medians) + "</tr>")
    out.append("</table>")
    out.append("<h2>Hosts</h2>")
    out.append("<table id=\"hosts\"><thead><tr>"
               + "".join(f"<th>{html.escape(h)}</th>" for h in fleet.HEADER)
               + "</tr></thead><tbody>")
    for host, row in zip(hosts, fleet.table_rows(hosts)):
        cells = [_cell(text, i in fleet.NUMERIC_COLUMNS) for i, text in enumerate(row)]
        marked = " class=\"outlier\"" if host.outliers else ""
        out.append(f"<tr{marked}>" + "".join(cells) + "</tr>")
    out.append("</tbody></table>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"
