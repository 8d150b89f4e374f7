"""The fleet as one self-contained web page: the chart is a PNG image inside
the page as a data: URI, the style sheet is inline, and nothing is fetched."""

import base64
import html
import io
import warnings

from . import fleet, packages
from .results import FIGURES, SCORES, TIERS
from .terminal import cut, printable

# From Okabe and Ito's palette, which readers with each kind of colour
# blindness tell apart; an outlier is also a different mark, not only a colour.
HOST_COLOUR = "#0072B2"  # blue
OUTLIER_COLOUR = "#D55E00"  # vermillion

# The chart has a row per group of at least MIN_GROUP hosts, the largest
# first, up to this many; the tables hold every group and host.
MAX_CHART_GROUPS = 30
# Outliers named in one row of one panel, the lowest first; the rest are counted.
MAX_LABELS = 3
LABEL_COLUMNS = 18
# Behind a name, so that the ticks it crosses do not strike it through.
LABEL_BOX = {"boxstyle": "square,pad=0.1", "facecolor": "white", "edgecolor": "none",
             "alpha": 0.85}
GROUP_LABEL_COLUMNS = 30
# Host names and texts in the tables, cut to this many characters.
CELL_COLUMNS = 60

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
th, td { white-space: nowrap; }
tr.outlier td { background: #fbe3d4; }
tr.outlier td.h::before { content: "\\2716  "; color: #D55E00; }
div.wide { overflow-x: auto; }
img { max-width: 100%; display: block; margin: 0.5em 0 1.5em; }
"""


def _pyplot():
    try:
        import matplotlib
    except ImportError as error:
        raise packages.MissingPackage("--html", packages.MATPLOTLIB) from error
    matplotlib.use("Agg")  # no display: draw into memory only
    import matplotlib.pyplot as pyplot
    return pyplot


def _data_uri(pyplot, figure):
    buffer = io.BytesIO()
    # Fixed metadata, so that the same fleet gives the same bytes.
    figure.savefig(buffer, format="png", dpi=100, bbox_inches="tight", metadata={"Software": None})
    pyplot.close(figure)
    return "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode("ascii")


def chart_text(text, columns):
    """A name as the chart shows it: cut, control and bidi characters
    escaped, and a $ that matplotlib would take for mathematics kept as it is."""
    return cut(text, columns).replace("$", r"\$")


def _spread(count):
    """count vertical offsets in -0.3..0.3, the same for the same fleet, so
    that hosts of equal figures do not hide each other."""
    return [((i * 0.6180339887) % 1 - 0.5) * 0.6 for i in range(count)]


def _label_outliers(axes, row, points, span):
    """Names the lowest outliers of one row of one panel, each on its own line
    of the row so that no two print over each other, and counts the rest."""
    points.sort()
    named = points[:MAX_LABELS] if len(points) <= MAX_LABELS else points[:MAX_LABELS - 1]
    texts = [chart_text(name, LABEL_COLUMNS) for _, _, name in named]
    if len(points) > len(named):
        texts.append(f"+{len(points) - len(named)} more")
    for i, text in enumerate(texts):
        value = named[min(i, len(named) - 1)][0]
        # Left of a cross in the right part of the panel, right of it elsewhere.
        right = value > 0.6 * span
        axes.text(value + (-0.02 if right else 0.02) * span, row + (i - 1) * 0.3, text,
                  fontsize=7, color=OUTLIER_COLOUR, va="center",
                  ha="right" if right else "left", bbox=LABEL_BOX)


def group_label(group):
    return (f"{group.number}. {chart_text(group.cpu, GROUP_LABEL_COLUMNS)}\n"
            f"{group.logical_cpus} CPUs, {fleet.describe_memory(group)}, "
            f"{len(group.hosts)} hosts")


def strip_chart(pyplot, groups):
    """One panel per score, the composite first; one row per group, every
    host a dot, each outlier a cross with its name, the group's median a
    solid tick and the outlier threshold (the median less the band) a dotted
    one. None when no group is big enough."""
    charted = [g for g in groups if g.medians][:MAX_CHART_GROUPS]
    if not charted:
        return None
    figure, grid = pyplot.subplots(1, len(SCORES), sharey=True, squeeze=False,
                                   figsize=(12, 0.62 * len(charted) + 1.1))
    for axes, (member, name) in zip(grid[0], SCORES):
        top = max(h.result[member] for g in charted for h in g.hosts)
        span = top * 1.1 if top > 0 else 1.0
        for row, group in enumerate(charted):
            offsets = _spread(len(group.hosts))
            usual: tuple[list[float], list[float]] = ([], [])
            marked: list[tuple[float, float, str]] = []
            for host, offset in zip(group.hosts, offsets):
                value = host.result[member]
                if any(o.member == member for o in host.outliers):
                    marked.append((value, row + offset, host.result.host))
                else:
                    usual[0].append(value)
                    usual[1].append(row + offset)
            axes.scatter(usual[0], usual[1], s=10, color=HOST_COLOUR, alpha=0.6, linewidths=0)
            if marked:
                axes.scatter([m[0] for m in marked], [m[1] for m in marked], s=40, marker="X",
                             color=OUTLIER_COLOUR, linewidths=0)
                _label_outliers(axes, row, marked, span)
            median = group.medians[member]
            threshold = median * (1 - group.bands[member].fraction)
            axes.plot([median, median], [row - 0.4, row + 0.4], color="black", linewidth=1.5)
            axes.plot([threshold, threshold], [row - 0.4, row + 0.4], color="black",
                      linewidth=1, linestyle=":")
        axes.set_xlim(0, span)
        axes.set_title(name.capitalize(), fontsize=10)
        axes.tick_params(labelsize=7)
        axes.grid(axis="x", color="#dddddd", linewidth=0.5)
    first = grid[0][0]
    first.set_yticks(range(len(charted)))
    first.set_yticklabels([group_label(g) for g in charted], fontsize=7)
    first.set_ylim(len(charted) - 0.5, -0.5)  # group 1 at the top
    figure.tight_layout()
    return figure


def _cell(text, kind=""):
    """One table cell; kind "n" for a number, "h" for a host name."""
    opening = f"<td class=\"{kind}\">" if kind else "<td>"
    return f"{opening}{html.escape(text)}</td>"


# The raw figures beside the scores in the page's table of hosts.
RAW_FIGURES = [(member, name) for member, name, _ in FIGURES
               if member not in {m for m, _ in SCORES}]


def render(name, hosts, groups):
    """The whole page as text."""
    pyplot = _pyplot()
    # Host names in scripts that the chart font lacks still appear in the
    # tables; matplotlib's warning about the missing glyphs would only be noise.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing")
        figure = strip_chart(pyplot, groups)
        chart = _data_uri(pyplot, figure) if figure is not None else None
    counts = fleet.tier_counts(hosts)
    shown = html.escape(printable(name))
    out = [
        "<!DOCTYPE html>",
        "<html lang=\"en\"><head><meta charset=\"utf-8\">",
        f"<title>talvorin fleet: {shown}</title><style>{STYLE}</style></head><body>",
        f"<h1>talvorin fleet: {shown}</h1>",
        f"<p>{len(hosts)} hosts in {len(groups)} groups ({html.escape(fleet.GROUPS_ARE)}).</p>",
        "<h2>Tiers</h2>",
        "<table id=\"tiers\"><tr>" + "".join(f"<th>{t}</th>" for t in TIERS) + "</tr><tr>"
        + "".join(_cell(str(counts[t]), "n") for t in TIERS) + "</tr></table>",
    ]
    charted = min(MAX_CHART_GROUPS, sum(1 for g in groups if g.medians))
    if chart is not None:
        out += [
            "<h2>Groups at a glance</h2>",
            f"<img id=\"groups-chart\" alt=\"The score and sub-scores of each host, a row per "
            f"group\" src=\"{chart}\">",
            "<p>A row per group, a panel per score with its own scale. Each dot is a host; a "
            "cross is an outlier, named when it is among the lowest three of its row. The "
            "solid tick is the group's median, the dotted one the median less the noise band: "
            "a host left of it is an outlier.</p>",
        ]
    if charted < len(groups):
        out.append(f"<p>The chart shows {charted} of {len(groups)} groups: those of at least "
                   f"{fleet.MIN_GROUP} hosts, at most {MAX_CHART_GROUPS}; every group is in "
                   "the tables.</p>")
    out += ["<h2>Outliers</h2>", "<ul id=\"outliers\">"]
    # One line per host, its figures below the median after each other.
    flagged = [h for h in hosts if h.outliers]
    for host in flagged:
        figures = html.escape("; ".join(fleet.describe_outlier(o) for o in host.outliers))
        out.append(f"<li>{html.escape(cut(host.result.host, CELL_COLUMNS))} (group "
                   f"{host.group}): {figures}</li>")
    if not flagged:
        out.append("<li>none</li>")
    out.append("</ul>")
    bands = fleet.describe_bands(groups)
    if bands:
        out.append(f"<p>{html.escape(bands)}.</p>")
    out += [
        "<h2>Groups</h2>",
        "<div class=\"wide\"><table id=\"groups\"><tr><th>Group</th><th>Hosts</th><th>cpu</th>"
        "<th>logical_cpus</th><th>mem_gb</th>"
        + "".join(f"<th>Median {n}</th>" for _, n in SCORES) + "</tr>",
    ]
    for group in groups:
        medians = [_cell(f"{group.medians[m]:.1f}" if group.medians else "", "n")
                   for m, _ in SCORES]
        out.append("<tr>" + _cell(str(group.number), "n") + _cell(str(len(group.hosts)), "n")
                   + _cell(cut(group.cpu, CELL_COLUMNS)) + _cell(str(group.logical_cpus), "n")
                   + _cell(fleet.memory_range(group), "n") + "".join(medians) + "</tr>")
    out.append("</table></div>")
    out.append("<h2>Hosts</h2>")
    header = list(fleet.HEADER) + [n for _, n in RAW_FIGURES]
    out.append("<div class=\"wide\"><table id=\"hosts\"><thead><tr>"
               + "".join(f"<th>{html.escape(h)}</th>" for h in header)
               + "</tr></thead><tbody>")
    last = len(fleet.HEADER) - 1
    for host, row in zip(hosts, fleet.table_rows(hosts)):
        cells = [_cell(cut(row[0], CELL_COLUMNS), "h")]
        cells += [_cell(printable(text), "n" if i in fleet.NUMERIC_COLUMNS else "")
                  for i, text in enumerate(row[1:last], start=1)]
        cells.append(_cell(cut(row[last], 4 * CELL_COLUMNS)))
        cells += [_cell(f"{host.result[m]:.1f}", "n") for m, _ in RAW_FIGURES]
        marked = " class=\"outlier\"" if host.outliers else ""
        out.append(f"<tr{marked}>" + "".join(cells) + "</tr>")
    out.append("</tbody></table></div>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"
