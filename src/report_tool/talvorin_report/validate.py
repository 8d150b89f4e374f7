"""validate's report: what validate_stats found, as text for the terminal."""

import math

from . import fleet
from .terminal import cut, display_width, printable
from .validate_stats import ALPHA, CONFIDENCE, EXACT_BELOW, most_different, named


def _statistic_text(c):
    rho = "  n/a" if math.isnan(c.rho) else f"{c.rho:5.2f}"
    if not math.isnan(c.p):
        return f"{rho}  p = {c.p:.3g}"
    if not math.isnan(c.low):
        return f"{rho}  [{c.low:5.2f}, {c.high:5.2f}]"
    return rho


def lead_text(found):
    if found is None:
        return None
    if found.clear:
        return (f"The sub-score that tracks the solver best: {found.best.name} "
                f"({found.best.rho:.2f}), ahead of "
                + " and ".join(f"{c.name} (p = {p:.3g})" for c, p in found.against)
                + ", Holm-adjusted")
    behind = [(c, p) for c, p in found.against if p > ALPHA]
    return (f"None leads: {found.best.name} ({found.best.rho:.2f}) is not ahead of "
            + " or ".join(f"{c.name} ({c.rho:.2f}, p = {p:.3g})" for c, p in behind)
            + " beyond chance, Holm-adjusted")


def slope_text(slope):
    return (f"Log-log slope of solver speed on score: {slope.value:.2f} "
            f"[{slope.low:.2f}, {slope.high:.2f}] (1: twice the score, twice the speed)")


def counted(count, noun):
    """"1 host", "2 hosts"."""
    return f"{count} {noun}{'' if count == 1 else 's'}"


def summary_lines(names, joined):
    out = [f"Score against solver speed: {counted(len(joined.hosts), 'host')} in both "
           f"{printable(names[0])} and {printable(names[1])}, in "
           f"{counted(len(joined.configurations), 'configuration')} ({fleet.GROUPS_ARE})",
           f"Solver: {joined.solver}, geometric mean of the best times over "
           f"{joined.instances} instances; speed is its inverse; each host the median of its "
           "lines, each configuration the median of its hosts"]
    left_out = {name: count for name, count in joined.left_out.items() if count}
    if left_out:
        out.append("Disturbed lines, left out: " + ", ".join(
            f"{count} in {printable(name)}" for name, count in left_out.items())
            + " (--keep-noted uses them)")
    if joined.only_scores:
        out.append("Without a solver result, left out: "
                   + named([cut(h) for h in joined.only_scores], 0))
    if joined.only_solves:
        out.append("Without a score, left out: " + named([cut(h) for h in joined.only_solves], 0))
    return out


def format_report(names, joined, findings):
    out = summary_lines(names, joined) + [""]
    count = len(joined.configurations)
    if findings.correlations:
        how = ("exact permutation p-value" if count < EXACT_BELOW else
               f"{CONFIDENCE:.0%} Fisher-z interval, Bonett-Wright standard error")
        out.append(f"Spearman rank correlation with solver speed over {count} configurations, "
                   f"the effective number of observations ({how}; 1 = same order, 0 = none, "
                   "-1 = reversed):")
        out += [f"  {c.name:<10} {_statistic_text(c)}" for c in findings.correlations]
        said = lead_text(findings.lead)
        if said:
            out.append(said)
        if findings.slope:
            out.append(slope_text(findings.slope))
        out.append("")
    rows = most_different(joined)
    if rows:
        out.append("Hosts whose ranks differ most (1 = highest score, fastest solver):")
        width = max(len("Host"), *(display_width(cut(h)) for h, _, _ in rows))
        out.append(f"  {'Host':<{width}}  Score rank  Solver rank")
        for host, by_score, by_solver in rows:
            out.append(f"  {cut(host)}{' ' * (width - display_width(cut(host)))}  "
                       f"{by_score:>10g}  {by_solver:>11g}")
        out.append("")
    out.append(f"Verdict: {findings.verdict}")
    return "\n".join(out) + "\n"

