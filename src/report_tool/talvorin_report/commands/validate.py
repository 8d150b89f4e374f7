"""talvorin-report validate: does the score rank a fleet's machines as a
real solver does?"""

import sys

from .. import calibration, packages, validate, validate_page, validate_stats
from ..output import refuse_to_overwrite, write_file
from ..results import STDIN, InputError, display_name, read_results
from ..solve_lines import read_solves
from ..terminal import printable


def add_parser(commands):
    v = commands.add_parser(
        "validate", help="check the score against real solves on the same hosts",
        description="Joins talvorin's JSON lines (SCORES) with talvorin-solve's (SOLVES) by "
        "their host member, as docs/fleet.md collects them, groups the hosts by configuration "
        "(cpu, logical_cpus, memory within 2 %), and gives Spearman's rank correlation "
        "between solver speed (1 / geometric-mean time) and the composite and each sub-score "
        "over the configurations' medians, ending with a one-line verdict. Needs SciPy "
        f"(Debian: {packages.SCIPY[1]}) and at least {validate_stats.MIN_CONFIGURATIONS} "
        "configurations.")
    v.add_argument("scores", metavar="SCORES", help="talvorin --json lines with a host member")
    v.add_argument("solves", metavar="SOLVES",
                   help="talvorin-solve --json lines with a host member")
    v.add_argument("--keep-noted", action="store_true",
                   help="use disturbed lines (of any kind) too")
    v.add_argument("--html", metavar="OUT",
                   help="also write a self-contained page with a scatter plot to OUT")
    v.add_argument("--write-calibration", metavar="OUT",
                   help="also write the log-log slope of solver speed on score, with its "
                   "interval, to OUT as JSON, for compare and fleet --calibration")
    v.set_defaults(run=run)
    return v


def run(args, warn):
    """The report on standard output; with --html, the page too."""
    refuse_to_overwrite("--html", args.html, (args.scores, args.solves))
    refuse_to_overwrite("--write-calibration", args.write_calibration,
                        (args.scores, args.solves))
    if args.scores == STDIN and args.solves == STDIN:
        raise InputError("SCORES and SOLVES cannot both be standard input")
    validate_stats.load_scipy()
    results = read_results(args.scores, warn, need_host=True)
    solves = read_solves(args.solves, warn)
    names = (display_name(args.scores), display_name(args.solves))
    joined = validate_stats.join(results, solves, names, args.keep_noted)
    findings = validate_stats.judge(joined)
    text = validate.format_report(names, joined, findings)
    if args.html:
        write_file(args.html, validate_page.render_page(names, joined, findings))
    if args.write_calibration:
        slope = validate_stats.log_slope(joined)
        write_file(args.write_calibration, calibration.calibration_json(
            joined, slope, validate_stats.CONFIDENCE))
        said = calibration.shortfall(len(joined.configurations), slope)
        if said:
            warn(f"--write-calibration {printable(args.write_calibration)}: {said}")
    sys.stdout.write(text)
    return 0
