"""The fleet as one self-contained web page: the chart is a PNG image inside
the page as a data: URI, the style sheet is inline, and nothing is fetched.
Every dot of the chart is an area of an image map: its title names the host
on hover, and it links to the host's row in the table."""

import base64
import html
import io
import textwrap
import warnings

from . import fleet, packages
from .results import FIGURES, SCORES, TIERS
from .terminal import cut, printable

# From Okabe and Ito's palette, which readers with each kind of colour
# blindness tell apart; an outlier is also a different mark, not only a colour.
HOST_COLOUR = "#0072B2"  # blue
OUTLIER_COLOUR = "#D55E00"  # vermillion
DISTURBED_COLOUR = "#E69F00"  # orange

# The chart is drawn at this many pixels per inch and shown at its own size,
# never scaled down, so that a point of text is DPI / 72 pixels on the page:
# 8.5 points are 11.8 pixels, the smallest text of the chart.
DPI = 100
TEXT_POINTS = 8.5
TITLE_POINTS = 10
CHART_INCHES = 12  # 1200 pixels: the width a 1280-pixel window has inside the page's margins
# The chart has a row per group of at least MIN_GROUP hosts, the largest
# first, up to this many; the tables hold every group and host.
MAX_CHART_GROUPS = 30
# Outliers named in one row of one panel, the lowest first; the rest are counted.
MAX_LABELS = 3
LABEL_COLUMNS = 18
# Behind a name, so that the dots and ticks it crosses do not strike it
# through; they still show faintly, and point to their hosts like the others.
LABEL_BOX = {"boxstyle": "square,pad=0.1", "facecolor": "white", "edgecolor": "none",
             "alpha": 0.75}
# A group's processor name is wrapped at this many characters, whole up to
# four lines: every processor's brand string fits (CPUID's holds 48 bytes).
GROUP_LABEL_COLUMNS = 24
GROUP_LABEL_LINES = 4
# Host names and texts in the tables, cut to this many characters.
CELL_COLUMNS = 60
# The radius in pixels of a dot's area in the image map: a little larger than
# the dot, so that it is easy to point at.
AREA_RADIUS = 5
# Hosts whose dots the image map names, at most: beyond, the dots of a row
# cover each other, and the map would be as large as the table.
MAX_MAPPED_HOSTS = 5000

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; font-size: 0.875em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.4em; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.h { min-width: 10em; max-width: 16em; overflow-wrap: anywhere; }
td.m { min-width: 12em; }
tr.outlier td { background: #fbe3d4; }
tr.outlier td.h::before { content: "\\2716  "; color: #D55E00; }
tr.disturbed td { background: #fdf0d0; }
tr.disturbed td.h::before { content: "\\25B2  "; color: #E69F00; }
tr:target td { outline: 2px solid #0072B2; }
div.wide { overflow-x: auto; }
img { display: block; margin: 0.5em 0 1.5em; }
"""


def load_pyplot():
    try:
        import matplotlib
    except ImportError as error:
        raise packages.MissingPackage("--html", packages.MATPLOTLIB) from error
    matplotlib.use("Agg")  # no display: draw into memory only
    import matplotlib.pyplot as pyplot
    return pyplot


def data_uri(pyplot, figure, tight=True):
    """The figure as a PNG data: URI; tight crops it to what is drawn, which
    moves every point, so a figure with an image map is saved whole."""
    buffer = io.BytesIO()
    # Fixed metadata, so that the same fleet gives the same bytes.
    figure.savefig(buffer, format="png", dpi=DPI, bbox_inches="tight" if tight else None,
                   metadata={"Software": None})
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
                  fontsize=TEXT_POINTS, color=OUTLIER_COLOUR, va="center",
                  ha="right" if right else "left", bbox=LABEL_BOX)


def group_label(group):
    """The processor name whole, wrapped, then the group's other facts."""
    cpu = textwrap.wrap(cut(group.cpu, GROUP_LABEL_COLUMNS * GROUP_LABEL_LINES),
                        GROUP_LABEL_COLUMNS, break_on_hyphens=False) or [""]
    cpu[0] = f"{group.number}. {cpu[0]}"
    facts = (f"{group.logical_cpus} CPUs, {fleet.describe_memory(group)}, "
             f"{len(group.hosts)} hosts")
    return "\n".join(cpu + [facts]).replace("$", r"\$")


def group_title(group):
    """The group's processor name whole and its other facts, on one line, for
    a panel's title: the name is never split into pieces."""
    facts = (f"{group.logical_cpus} CPUs, {fleet.describe_memory(group)}, "
             f"{len(group.hosts)} hosts")
    cpu = chart_text(group.cpu, GROUP_LABEL_COLUMNS * GROUP_LABEL_LINES)
    return f"{group.number}. {cpu}, {facts}"


class Chart:
    """The figure and, for the image map, each dot's place in pixels from the
    image's top left corner: (x, y, host)."""

    def __init__(self, figure, dots):
        self.figure = figure
        self.dots = dots


def strip_chart(pyplot, groups):
    """One panel per score, the composite first; one row per group, every
    host a dot, each outlier a cross with its name, a disturbed host below
    its median a triangle, the group's median a solid tick and the outlier
    threshold (the median less the band) a dotted one. None when no group
    is big enough."""
    charted = [g for g in groups if g.medians][:MAX_CHART_GROUPS]
    if not charted:
        return None
    labels = [group_label(g) for g in charted]
    # Rows as tall as the longest label needs, at least 0.62 inches.
    lines = max(label.count("\n") + 1 for label in labels)
    row_inches = max(0.62, 0.16 * lines + 0.1)
    figure, grid = pyplot.subplots(1, len(SCORES), sharey=True, squeeze=False, dpi=DPI,
                                   figsize=(CHART_INCHES, row_inches * len(charted) + 1.1))
    placed = []  # (axes, value, row position, host)
    for axes, (member, name) in zip(grid[0], SCORES):
        top = max(h.result[member] for g in charted for h in g.hosts)
        span = top * 1.1 if top > 0 else 1.0
        for row, group in enumerate(charted):
            offsets = _spread(len(group.hosts))
            kinds: dict[str, tuple[list[float], list[float]]] = {
                "usual": ([], []), "disturbed": ([], [])}
            marked: list[tuple[float, float, str]] = []
            for host, offset in zip(group.hosts, offsets):
                value = host.result[member]
                placed.append((axes, value, row + offset, host))
                below = any(o.member == member for o in host.outliers)
                if below and host.slow:
                    marked.append((value, row + offset, host.result.host))
                    continue
                kind = kinds["disturbed" if below else "usual"]
                kind[0].append(value)
                kind[1].append(row + offset)
            axes.scatter(*kinds["usual"], s=10, color=HOST_COLOUR, alpha=0.6, linewidths=0)
            axes.scatter(*kinds["disturbed"], s=30, marker="^", color=DISTURBED_COLOUR,
                         linewidths=0)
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
        axes.set_title(name.capitalize(), fontsize=TITLE_POINTS)
        axes.tick_params(labelsize=TEXT_POINTS)
        axes.grid(axis="x", color="#dddddd", linewidth=0.5)
    first = grid[0][0]
    first.set_yticks(range(len(charted)))
    first.set_yticklabels(labels, fontsize=TEXT_POINTS)
    first.set_ylim(len(charted) - 0.5, -0.5)  # group 1 at the top
    figure.tight_layout()
    figure.canvas.draw()
    height = figure.bbox.height
    dots = []
    for axes, value, position, host in placed:
        x, y = axes.transData.transform((value, position))
        dots.append((round(x), round(height - y), host))
    return Chart(figure, dots)


def _cell(text, kind=""):
    """One table cell; kind "n" for a number, "h" for a host name, "m" for
    messages."""
    opening = f"<td class=\"{kind}\">" if kind else "<td>"
    return f"{opening}{html.escape(text)}</td>"


# The raw figures beside the scores in the page's table of hosts.
RAW_FIGURES = [(member, name) for member, name, _ in FIGURES
               if member not in {m for m, _ in SCORES}]


def _row_id(position):
    """The id of a host's row in the table, by its place in the table: host
    names can hold anything, ids cannot."""
    return f"host-{position + 1}"


def image_map(chart, rows):
    """An area over each dot: its title names the host, its link leads to the
    host's row (rows: a host's place in the table, by id())."""
    areas = []
    for x, y, host in chart.dots:
        title = html.escape(f"{cut(host.result.host, CELL_COLUMNS)} (group {host.group}, "
                            f"score {host.result['score']:.1f})")
        areas.append(f"<area shape=\"circle\" coords=\"{x},{y},{AREA_RADIUS}\" "
                     f"href=\"#{_row_id(rows[id(host)])}\" title=\"{title}\" alt=\"{title}\">")
    return "<map name=\"hosts-map\">" + "".join(areas) + "</map>"


def _outlier_list(list_id, hosts, rows):
    """A list item per host, linked to its row, its figures below the median
    after each other."""
    out = [f"<ul id=\"{list_id}\">"]
    for host in hosts:
        figures = html.escape("; ".join(fleet.describe_outlier(o) for o in host.outliers))
        out.append(f"<li><a href=\"#{_row_id(rows[id(host)])}\">"
                   f"{html.escape(cut(host.result.host, CELL_COLUMNS))}</a> (group "
                   f"{host.group}): {figures}</li>")
    if not hosts:
        out.append("<li>none</li>")
    return out + ["</ul>"]


def render(name, hosts, groups):
    """The whole page as text."""
    pyplot = load_pyplot()
    # Host names in scripts that the chart font lacks still appear in the
    # tables; matplotlib's warning about the missing glyphs would only be noise.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing")
        chart = strip_chart(pyplot, groups)
        uri = data_uri(pyplot, chart.figure, tight=False) if chart is not None else None
    rows = {id(host): position for position, host in enumerate(hosts)}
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
        mapped = len(chart.dots) <= MAX_MAPPED_HOSTS * len(SCORES)
        usemap = " usemap=\"#hosts-map\"" if mapped else ""
        out += [
            "<h2>Groups at a glance</h2>",
            "<div class=\"wide\">",
            f"<img id=\"groups-chart\"{usemap} alt=\"The score and sub-scores of each host, a "
            f"row per group\" src=\"{uri}\">",
            image_map(chart, rows) if mapped else "",
            "</div>",
            "<p>A row per group, a panel per score with its own scale. Each dot is a host: "
            + ("point at it for its name, click it for its row in the table of hosts. "
               if mapped else f"with more than {MAX_MAPPED_HOSTS} hosts in the chart, the "
               "table of hosts names them. ")
            + "A cross is an outlier, named when it is among the lowest three of its row; a "
            "triangle is a host below the median whose line says it was disturbed. The solid "
            "tick is the group's median, the dotted one the median less the noise band: a host "
            "left of it is an outlier.</p>",
        ]
    if charted < len(groups):
        out.append(f"<p>The chart shows {charted} of {len(groups)} groups: those of at least "
                   f"{fleet.MIN_GROUP} hosts, at most {MAX_CHART_GROUPS}; every group is in "
                   "the tables.</p>")
    out.append("<h2>Outliers</h2>")
    out += _outlier_list("outliers", [h for h in hosts if h.slow], rows)
    disturbed = [h for h in hosts if h.outliers and h.disturbed]
    if disturbed:
        out += [f"<h2>{fleet.DISTURBED.capitalize()}</h2>",
                f"<p>{html.escape(fleet.DISTURBED_ARE.capitalize())}.</p>"]
        out += _outlier_list("disturbed", disturbed, rows)
    for said in (fleet.describe_bands(groups), fleet.describe_disturbed(hosts)):
        if said:
            out.append(f"<p>{html.escape(said)}.</p>")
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
    # The warnings and notes last, where a long one wraps without pushing
    # the figures off the screen.
    last = len(fleet.HEADER) - 1
    header = list(fleet.HEADER[:last]) + [n for _, n in RAW_FIGURES] + [fleet.HEADER[last]]
    out.append("<div class=\"wide\"><table id=\"hosts\"><thead><tr>"
               + "".join(f"<th>{html.escape(h)}</th>" for h in header)
               + "</tr></thead><tbody>")
    for position, (host, row) in enumerate(zip(hosts, fleet.table_rows(hosts))):
        cells = [_cell(cut(row[0], CELL_COLUMNS), "h")]
        cells += [_cell(printable(text), "n" if i in fleet.NUMERIC_COLUMNS else "")
                  for i, text in enumerate(row[1:last], start=1)]
        cells += [_cell(f"{host.result[m]:.1f}", "n") for m, _ in RAW_FIGURES]
        cells.append(_cell(cut(row[last], 4 * CELL_COLUMNS), "m"))
        marked = " class=\"outlier\"" if host.slow else ""
        if host.outliers and host.disturbed:
            marked = " class=\"disturbed\""
        out.append(f"<tr id=\"{_row_id(position)}\"{marked}>" + "".join(cells) + "</tr>")
    out.append("</tbody></table></div>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"
