"""talvorin-report fleet: many hosts in one table, the slow ones picked out."""

import os
import sys

from .. import fleet, health, html_page, references
from ..calibration import read_calibration
from ..output import refuse_to_overwrite, same_file, write_file
from ..results import STDIN, InputError, display_name
from ..terminal import printable
from .common import NOISE_HELP, noise_percent


def add_parser(commands):
    f = commands.add_parser(
        "fleet", help="a table of many hosts, with the slow ones among identical ones",
        description="Reads JSON lines with a host member, as docs/fleet.md makes them, "
        "prints them sorted by score and names each host whose score or sub-score is "
        "below its group's median by more than the noise band; a group is the hosts "
        "with the same cpu and logical_cpus and mem_gb within 2 %, and needs at least 3.")
    f.add_argument("file", metavar="FILE", help="JSON lines with a host member, one per host "
                   "or a history of many, or a directory of them, one NODE.jsonl per host")
    f.add_argument("--csv", action="store_true", help="print the table as CSV instead")
    f.add_argument("--html", metavar="OUT", help="also write a self-contained web page to OUT")
    f.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=NOISE_HELP)
    f.add_argument("--write-references", metavar="OUT",
                   help="also write each group's medians and tolerance to OUT, as JSON, "
                   "for health --references")
    f.add_argument("--calibration", metavar="FILE",
                   help="also show the solver-speed shortfall that an outlier's score means, "
                   "by the slope that validate --write-calibration wrote to FILE")
    f.set_defaults(run=run)
    return f


def run(args, warn):
    if args.html and args.file != STDIN and same_file(args.html, args.file):
        raise InputError(f"--html {printable(args.html)} is the input file; refusing to "
                         "overwrite it")
    refuse_to_overwrite("--write-references", args.write_references, [args.file])
    fitted = read_calibration(args.calibration) if args.calibration else None
    # One line at a time: the history of a fleet may be a million lines.
    if os.path.isdir(args.file):
        # A node's file is its history in the order appended: its last quiet line counts.
        counts: dict[str, int] = {}
        results = fleet.latest_per_host(health.newest_of_own_files(
            health.history_files([args.file]), warn, counts), warn)
        if counts["lines"]:
            warn(fleet.left_out(counts["hosts"], counts["lines"], "(the last in its file)"))
        if not results:
            raise InputError(f"{printable(args.file)} holds no talvorin result line with a host")
    else:
        results = fleet.latest_per_host(health.each_result([args.file], warn), warn)
    hosts, groups = fleet.analyse(results, args.noise)
    if args.html:
        write_file(args.html, html_page.render(display_name(args.file), hosts, groups))
    if args.write_references:
        write_file(args.write_references, references.references_json(groups))
    if args.csv:
        fleet.write_csv(sys.stdout, hosts)
    else:
        sys.stdout.write(fleet.format_report(display_name(args.file), hosts, groups, fitted))
    return 0
