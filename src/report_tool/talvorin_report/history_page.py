"""Each group's hosts over time as one self-contained web page, the degraded
hosts marked, in the style of the fleet page."""

import html
import warnings
from datetime import datetime, timezone

from . import health
from .html_page import (CELL_COLUMNS, HOST_COLOUR, OUTLIER_COLOUR, STYLE, _cell, chart_text,
                        data_uri, group_title, load_pyplot)
from .terminal import cut, printable

# A panel per group, the largest first, up to this many; the table has every host.
MAX_CHART_GROUPS = 12
# Degraded hosts named in one panel's legend; the rest are counted.
MAX_NAMED = 5
INCONCLUSIVE_COLOUR = "#999999"


def _times(seconds):
    """Times for the x axis; runs without a time of their own sit at the
    epoch's start only if no run of the host has one."""
    return [datetime.fromtimestamp(max(s, 0), timezone.utc) for s in seconds]


def history_chart(pyplot, histories, verdicts, groups):
    """One panel per group: every host's score over its quiet runs, a thin
    blue line each, the degraded ones thick vermillion lines with crosses."""
    by_group: dict[int, list] = {}
    for verdict in verdicts:
        by_group.setdefault(verdict.group, []).append(verdict)
    charted = [g for g in groups if any(histories[h.result.host].times for h in g.hosts)]
    charted = charted[:MAX_CHART_GROUPS]
    if not charted:
        return None
    figure, grid = pyplot.subplots(len(charted), 1, squeeze=False, sharex=True,
                                   figsize=(12, 2.6 * len(charted) + 0.4))
    for axes, group in zip((row[0] for row in grid), charted):
        named = 0
        # Healthy hosts first, so that the degraded ones are drawn on top.
        for verdict in sorted(by_group[group.number], key=lambda v: v.verdict == health.DEGRADED):
            times, scores = histories[verdict.host].quiet_series()
            if not times:
                continue
            if verdict.verdict == health.DEGRADED:
                label = None
                if named < MAX_NAMED:
                    label = chart_text(verdict.host, 24)
                    named += 1
                axes.plot(_times(times), scores, color=OUTLIER_COLOUR, linewidth=1.8,
                          marker="X", markersize=5, label=label)
            else:
                colour = HOST_COLOUR if verdict.verdict == health.HEALTHY else INCONCLUSIVE_COLOUR
                axes.plot(_times(times), scores, color=colour, linewidth=0.6, alpha=0.5)
        degraded = sum(v.verdict == health.DEGRADED for v in by_group[group.number])
        if degraded:
            axes.legend(title=f"degraded ({degraded})" if degraded > named else "degraded",
                        fontsize=7, title_fontsize=7, loc="lower left")
        axes.set_title(group_title(group), fontsize=9, loc="left")
        axes.set_ylabel("Score", fontsize=8)
        axes.set_ylim(bottom=0)
        axes.tick_params(labelsize=7)
        axes.grid(color="#dddddd", linewidth=0.5)
    figure.autofmt_xdate()
    figure.tight_layout()
    return figure


def render(name, histories, verdicts, groups, window):
    """The whole page as text."""
    pyplot = load_pyplot()
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing")
        figure = history_chart(pyplot, histories, verdicts, groups)
        chart = data_uri(pyplot, figure) if figure is not None else None
    shown = html.escape(printable(name))
    counts = {kind: sum(v.verdict == kind for v in verdicts)
              for kind in health.VERDICT_KINDS}
    out = [
        "<!DOCTYPE html>",
        "<html lang=\"en\"><head><meta charset=\"utf-8\">",
        f"<title>talvorin history: {shown}</title><style>{STYLE}</style></head><body>",
        f"<h1>talvorin history: {shown}</h1>",
        f"<p id=\"verdicts\">{len(verdicts)} host{'s' if len(verdicts) != 1 else ''} in "
        f"{len(groups)} group{'s' if len(groups) != 1 else ''}: "
        + ", ".join(f"{count} {kind}" for kind, count in counts.items()) + ".</p>",
    ]
    if chart is not None:
        out += [
            "<h2>Scores over time</h2>",
            f"<img id=\"history-chart\" alt=\"Each host's score over its quiet runs, a panel "
            f"per group\" src=\"{chart}\">",
            "<p>A panel per group, the largest first. Each line is a host's score over its "
            "runs without a note; a thick line with crosses is a degraded host, a grey one a "
            "host without a verdict.</p>",
        ]
    out += ["<h2>Hosts</h2>",
            "<div class=\"wide\"><table id=\"hosts\"><thead><tr>"
            + "".join(f"<th>{html.escape(h)}</th>" for h in health.history_header(window))
            + "</tr></thead><tbody>"]
    for verdict, row in zip(verdicts, health.history_rows(verdicts)):
        cells = [_cell(cut(verdict.host, CELL_COLUMNS), "h")]
        cells += [_cell(text, "n" if i in health.HISTORY_NUMERIC else "")
                  for i, text in enumerate(row[1:], start=1)]
        marked = " class=\"outlier\"" if verdict.verdict == health.DEGRADED else ""
        out.append(f"<tr{marked}>" + "".join(cells) + "</tr>")
    out.append("</tbody></table></div>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"
