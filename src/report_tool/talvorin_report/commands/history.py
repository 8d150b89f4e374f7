"""talvorin-report history: each host's runs against its own baseline and its group."""

import sys

from .. import health, history_page
from ..output import refuse_to_overwrite, write_file
from ..results import display_name
from .health import add_judging_arguments, verdicts


def add_parser(commands):
    h = commands.add_parser(
        "history", help="each host's runs against its own baseline and its group",
        description="Reads every line of every host and shows, for each, the median of its "
        "last N quiet runs against its own baseline (the median of its earlier quiet runs) "
        "and its group's median, and the health verdict.")
    add_judging_arguments(h)
    h.add_argument("--html", metavar="OUT", help="also write a web page of each group's "
                   "hosts over time to OUT")
    h.set_defaults(run=run)
    return h


def run(args, warn):
    refuse_to_overwrite("--html", args.html, args.files)
    histories, found, groups = verdicts(args, warn)
    names = ", ".join(display_name(path) for path in args.files)
    if args.html:
        write_file(args.html, history_page.render(names, histories, found, groups,
                                                  args.runs))
    sys.stdout.write(health.format_history(names, found, groups, args.needed, args.runs))
    return 0
