"""talvorin-report health: each host's verdict, as an exit status. The
options and the reading that history and metrics share with it are here."""

import sys

from .. import health, references
from ..results import InputError
from ..terminal import printable
from .common import NOISE_HELP, noise_percent, positive_count


def add_judging_arguments(p):
    """The files and the options of the verdict, for health, history and metrics."""
    p.add_argument("files", nargs="+", metavar="FILE",
                   help="JSON lines of many runs, with host and time members, or a "
                   "directory of them, one NODE.jsonl per host")
    p.add_argument("--runs", type=positive_count, default=health.DEFAULT_RUNS,
                   metavar="N", help="judge the last N quiet runs (default %(default)s)")
    p.add_argument("--needed", type=positive_count, default=health.DEFAULT_NEEDED,
                   metavar="K", help="K of them low make a host degraded, K back "
                   "within the band healthy again (default %(default)s)")
    p.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=NOISE_HELP)
    p.add_argument("--references", metavar="REFS",
                   help="judge hosts without a history of their own against the "
                   "medians that fleet --write-references wrote")


def verdicts(args, warn, need_host=True):
    """The histories of args.files and the verdict on each host; with
    --host, a directory gives only that host's file."""
    if args.needed > args.runs:
        raise InputError(f"--needed {args.needed} is more than --runs {args.runs}")
    reference_for = (references.matcher(references.read_references(args.references))
                     if args.references else lambda result: None)
    host = getattr(args, "host", None)
    files = (health.host_files(args.files, host) if host is not None
             else health.history_files(args.files))
    # A directory's files are each a host's own: read from the end, as far as
    # the judged runs and their baseline go.
    own = set(files) - set(args.files)
    histories, stale_before = health.read_histories(
        files, warn, need_host, own_files=own,
        runs=health.MAX_BASELINE_RUNS + 2 * args.runs - 1)
    found, groups = health.analyse(histories, args.noise, args.needed, args.runs,
                                   reference_for, stale_before)
    return histories, found, groups


def only_host(found, host):
    chosen = [v for v in found if v.host == host]
    if not chosen:
        raise InputError(f"no usable line of host {printable(host)}")
    return chosen


def add_parser(commands):
    v = commands.add_parser(
        "health", help="healthy, degraded or inconclusive, as an exit status",
        description="Prints host, verdict and reason or figures, tab-separated, one line per "
        "host. A host is degraded when K of its last N quiet runs are below its own "
        "baseline by more than its own noise band and below its group's median by more "
        "than the group's; runs with a note are not counted; figures are the median of the "
        "last N quiet runs.",
        epilog="Exit status: 0 healthy, 2 degraded, 3 inconclusive (too few quiet runs, or "
        "too noisy), 1 on an error; for several hosts, the worst of them, stale hosts left "
        "out.")
    add_judging_arguments(v)
    v.add_argument("--host", metavar="H", help="judge only host H")
    v.set_defaults(run=run)
    return v


def run(args, warn):
    _, found, _ = verdicts(args, warn)
    if args.host is not None:
        found = only_host(found, args.host)
    sys.stdout.write(health.format_health(found, args.runs))
    return health.exit_status(found)
