"""talvorin-report metrics: Prometheus text-format metrics for node_exporter."""

from .. import health, metrics
from ..output import refuse_to_overwrite, write_file
from .health import add_judging_arguments, only_host, verdicts


def add_parser(commands):
    m = commands.add_parser(
        "metrics", help="Prometheus text-format metrics for node_exporter",
        description="Writes the newest line of each host, and its health verdict, as "
        "Prometheus metrics with a host label, or for --host H, or lines without host "
        "members, without one. The file is replaced whole.")
    add_judging_arguments(m)
    m.add_argument("--output", required=True, metavar="OUT",
                   help="the file to write, such as DIR/talvorin.prom")
    m.add_argument("--host", metavar="H", help="only host H, without a host label")
    m.set_defaults(run=run)
    return m


def run(args, warn):
    refuse_to_overwrite("--output", args.output, args.files)
    histories, found, _ = verdicts(args, warn, need_host=False)
    unnamed = [v for v in found if v.host is None]
    if args.host is not None:
        found, labelled = only_host(found, args.host), False
    elif unnamed and len(found) == 1:
        labelled = False  # a machine's own lines, as `talvorin --json` wrote them
    else:
        if unnamed:
            warn(f"{histories[None].lines} lines without a host member are left out")
        found, labelled = [v for v in found if v.host is not None], True
    # A stale host is retired or renamed: its old figures are not published.
    found = [v for v in found if v.verdict != health.STALE]
    write_file(args.output, metrics.format_metrics(found, histories, labelled))
    return 0
