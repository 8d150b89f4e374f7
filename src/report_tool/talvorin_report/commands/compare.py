"""talvorin-report compare: before and after a change."""

import argparse
import sys

from .. import compare
from ..calibration import read_calibration
from ..results import STDIN, InputError, display_name, read_results
from .common import EXIT_WORSE, NOISE_HELP, PROGRAM, alpha_level, noise_percent

FAIL_IF_WORSE = "--fail-if-worse"


def thresholds(text):
    try:
        return compare.parse_thresholds(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def add_parser(commands):
    # No abbreviations: "--fail-if" must not take the next file as its value.
    c = commands.add_parser(
        "compare", help="compare results from before and after a change", allow_abbrev=False,
        description="Compares two files of JSON lines from one machine, one or more runs "
        "each: each figure's median before and after, the change and whether it is "
        "beyond the noise (a Mann-Whitney U test with enough lines, a noise band without).")
    c.add_argument("before", metavar="BEFORE", help="results from before the change")
    c.add_argument("after", metavar="AFTER", help="results from after the change")
    c.add_argument("--different-machines", action="store_true",
                   help="compare results whose cpu or logical_cpus differ (instance types)")
    # nargs="?" only for the usage line: with_flag_values gives a bare
    # --fail-if-worse its value, so the option never takes BEFORE.
    c.add_argument(FAIL_IF_WORSE, type=thresholds, nargs="?", metavar="FIGURES",
                   help="exit with status 2 when a figure is worse beyond the noise: every "
                   "figure, or with =FIGURE[:PERCENT],... those named (JSON member names), "
                   "each worse by more than PERCENT")
    c.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=NOISE_HELP)
    c.add_argument("--alpha", type=alpha_level, default=compare.DEFAULT_ALPHA, metavar="LEVEL",
                   help="significance level of the test (default %(default)s)")
    c.add_argument("--json", action="store_true", help="print the comparison as one JSON line")
    c.add_argument("--calibration", metavar="FILE",
                   help="also show the solver-speed change that the score's change means, by "
                   "the slope that validate --write-calibration wrote to FILE")
    c.set_defaults(run=run)
    return c


def with_flag_values(argv):
    """argv with a bare --fail-if-worse given its empty value: the option's
    value is optional, and argparse would take BEFORE for it."""
    out = list(argv)
    for i, arg in enumerate(out):
        if arg == "--":
            break
        if arg == FAIL_IF_WORSE:
            out[i] = FAIL_IF_WORSE + "="
    return out


def run(args, warn):
    if args.before == STDIN and args.after == STDIN:
        raise InputError("BEFORE and AFTER cannot both be standard input")
    fitted = read_calibration(args.calibration) if args.calibration else None
    before = read_results(args.before, warn)
    after = read_results(args.after, warn)
    problem = compare.different_machines(before, after)
    if problem and not args.different_machines:
        raise InputError(f"different machines: {problem}; --different-machines compares "
                         "them anyway")
    comparison = compare.compare(before, after, args.noise, args.alpha)
    for message in comparison.warnings:
        warn(message)
    failed = compare.worse_beyond(comparison.rows, args.fail_if_worse or {})
    if args.json:
        sys.stdout.write(compare.format_json(args.before, before, args.after, after,
                                             comparison, failed, fitted))
    else:
        sys.stdout.write(compare.format_report(display_name(args.before), before,
                                               display_name(args.after), after, comparison,
                                               fitted))
    if failed:
        print(f"{PROGRAM}: worse beyond the noise: "
              + ", ".join(f"{row.name} {row.change * 100:+.1f}%" if row.change is not None
                          else row.name for row in failed), file=sys.stderr)
        return EXIT_WORSE
    return 0
