"""validate's page: the verdict, the correlations, a scatter plot of the
configurations and the tables of configurations and hosts, in one
self-contained file drawn with html_page's chart helpers."""

import html
import math
import warnings

from . import html_page
from .results import SCORES
from .terminal import cut, printable
from .validate import lead_text, slope_text, summary_lines
from .validate_stats import CONFIDENCE, EXACT_BELOW, SPEED, range_of

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
table.wide { width: 100%; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
p.verdict { font-size: 1.25em; padding: 0.6em 0.8em; background: #eef3f8;
            border-left: 0.3em solid #0072B2; }
img { max-width: 100%; display: block; margin: 0.5em 0 1.5em; }
"""



def scatter(joined):
    """Each configuration's median score against its median solver speed on
    log scales, bars from its slowest to its fastest host, numbered as in the
    table; a PNG data: URI."""
    pyplot = html_page.load_pyplot()
    from matplotlib.ticker import FuncFormatter, MaxNLocator, NullLocator
    figure, axes = pyplot.subplots(figsize=(12, 5.5))
    for c in joined.configurations:
        low, high = range_of(c, lambda h: h.scores["score"])
        slow, fast = range_of(c, lambda h: h.speed)
        x, y = c.medians["score"], c.medians[SPEED]
        axes.errorbar([x], [y], xerr=[[x - low], [high - x]], yerr=[[y - slow], [fast - y]],
                      fmt="o", color="#0072B2", ecolor="#9ab8d3", capsize=3, markersize=6)
        axes.annotate(str(c.number), (x, y), fontsize=11, xytext=(5, 5),
                      textcoords="offset points")
    axes.set_xscale("log")
    axes.set_yscale("log")
    # A fleet's figures span far less than a power of ten: plain, evenly
    # spaced ticks such as 110, 120, 130 rather than 10^2 alone.
    for axis in (axes.xaxis, axes.yaxis):
        axis.set_major_locator(MaxNLocator(8))
        axis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
        axis.set_minor_locator(NullLocator())
    axes.set_xlabel("talvorin score (median of the configuration's hosts)", fontsize=11)
    axes.set_ylabel("Solver speed, 1 / geometric-mean time (1/s)", fontsize=11)
    axes.tick_params(labelsize=11, which="both")
    axes.grid(color="#dddddd", linewidth=0.5, which="both")
    figure.tight_layout()
    return html_page.data_uri(pyplot, figure)


def _cell(text, number=False):
    return f"<td class=n>{html.escape(text)}</td>" if number else f"<td>{html.escape(text)}</td>"


def _page_rows(rows):
    return "\n".join("<tr>" + "".join(cells) + "</tr>" for cells in rows)


def render_page(names, joined, findings):
    shown = [html.escape(printable(n)) for n in names]
    out = ["<!DOCTYPE html>", "<html lang=en><head><meta charset=utf-8>",
           f"<title>talvorin: score against solver, {shown[0]} and {shown[1]}</title>",
           f"<style>{STYLE}</style></head><body>",
           "<h1>Score against solver speed</h1>",
           f"<p class=verdict id=verdict>Verdict: {html.escape(findings.verdict)}</p>"]
    out += [f"<p>{html.escape(text)}</p>" for text in summary_lines(names, joined)]
    if findings.correlations:
        count = len(joined.configurations)
        exact = count < EXACT_BELOW
        out += ["<h2>Rank correlation with solver speed</h2>",
                f"<p>Over the {count} configurations' medians, the effective number of "
                "observations. " + ("Exact permutation p-value." if exact else
                                    f"{CONFIDENCE:.0%} Fisher-z interval with the Bonett-Wright "
                                    "standard error.") + "</p>",
                "<table id=correlations><tr><th>Score</th><th>Spearman's rho</th>"
                + ("<th>p</th>" if exact else "<th>Interval</th>") + "</tr>"]
        out.append(_page_rows(
            [_cell(c.name), _cell("n/a" if math.isnan(c.rho) else f"{c.rho:.2f}", True),
             _cell(f"{c.p:.3g}" if exact else f"[{c.low:.2f}, {c.high:.2f}]", True)]
            for c in findings.correlations))
        out.append("</table>")
        for said in (lead_text(findings.lead), findings.slope and slope_text(findings.slope)):
            if said:
                out.append(f"<p>{html.escape(said)}</p>")
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="Glyph .* missing")
        uri = scatter(joined)
    out += ["<h2>Configurations</h2>",
            f"<img id=scatter alt='Median score against median solver speed, a dot per "
            f"configuration, bars from its slowest to its fastest host' src='{uri}'>",
            "<table id=configurations class=wide><tr><th>#</th><th>cpu</th><th>logical_cpus</th>"
            "<th>mem_gb</th><th>Hosts</th><th>Median score</th><th>Score range</th>"
            "<th>Median speed 1/s</th><th>Speed range 1/s</th></tr>"]
    rows = []
    for c in joined.configurations:
        low, high = range_of(c, lambda h: h.scores["score"])
        slow, fast = range_of(c, lambda h: h.speed)
        memory = (f"{c.mem_low:g}" if c.mem_low == c.mem_high else f"{c.mem_low:g}-{c.mem_high:g}")
        rows.append([_cell(str(c.number), True), _cell(cut(c.cpu, 60)),
                     _cell(str(c.logical_cpus), True), _cell(memory, True),
                     _cell(str(len(c.hosts)), True), _cell(f"{c.medians['score']:.1f}", True),
                     _cell(f"{low:.1f}-{high:.1f}", True), _cell(f"{c.medians[SPEED]:.4g}", True),
                     _cell(f"{slow:.4g}-{fast:.4g}", True)])
    out += [_page_rows(rows), "</table>", "<h2>Hosts, by score</h2>",
            "<table id=hosts class=wide><thead><tr><th>Host</th><th>Configuration</th>"
            + "".join(f"<th>{name}</th>" for _, name in SCORES)
            + "<th>Geometric-mean time s</th></tr></thead><tbody>"]
    ordered = sorted(joined.hosts, key=lambda h: -h.scores["score"])
    out.append(_page_rows(
        [_cell(cut(h.name, 60)), _cell(str(h.configuration), True)]
        + [_cell(f"{h.scores[m]:.1f}", True) for m, _ in SCORES]
        + [_cell(f"{h.geomean_s:.4g}", True)] for h in ordered))
    out += ["</tbody></table>", "</body></html>"]
    return "\n".join(out) + "\n"

