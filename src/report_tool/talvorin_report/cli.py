"""The command line of talvorin-report."""

import argparse
import os
import sys

from . import compare, fleet, html_page, validate
from .results import InputError, read_results

PROGRAM = "talvorin-report"

# 2 is what --fail-if-worse returns, so a usage error must not return it too.
EXIT_ERROR = 1
EXIT_WORSE = 2


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(EXIT_ERROR, f"{PROGRAM}: {message}\n")


def noise_percent(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not 0 <= value < 100:
        raise argparse.ArgumentTypeError(f"not between 0 and 100: {text!r}")
    return value / 100


def build_parser(version):
    parser = Parser(
        prog=PROGRAM,
        description="Compares talvorin results from before and after a change, and picks "
        "out the slow machines of a fleet. Reads files of JSON lines as `talvorin --json` "
        "writes them.",
        epilog="Exit status: 0 when the report was written, 1 on an error (no usable line "
        "in a file, machines that differ, bad usage), 2 from compare --fail-if-worse when "
        "the score is worse beyond the noise.")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {version}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    noise_help = ("noise band in percent for every figure, instead of the one measured from "
                  "the files or the repeatability figures")
    c = commands.add_parser(
        "compare", help="compare results from before and after a change",
        description="Compares two files of JSON lines from one machine, one or more runs "
        "each: each figure's median before and after, the change and whether it is "
        "beyond the noise band.")
    c.add_argument("before", metavar="BEFORE", help="results from before the change")
    c.add_argument("after", metavar="AFTER", help="results from after the change")
    c.add_argument("--different-machines", action="store_true",
                   help="compare results whose cpu or logical_cpus differ (instance types)")
    c.add_argument("--fail-if-worse", action="store_true",
                   help="exit with status 2 when the score is worse beyond the noise band")
    c.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=noise_help)

    f = commands.add_parser(
        "fleet", help="a table of many hosts, with the slow ones among identical ones",
        description="Reads JSON lines with a host member, as docs/fleet.md makes them, "
        "prints them sorted by score and names each host whose score or sub-score is "
        "below its group's median by more than the noise band; a group is the hosts "
        "with the same cpu, logical_cpus and mem_gb, and needs at least 3.")
    f.add_argument("file", metavar="FILE", help="JSON lines, one per host, with a host member")
    f.add_argument("--csv", action="store_true", help="print the table as CSV instead")
    f.add_argument("--html", metavar="OUT", help="also write a self-contained web page to OUT")
    f.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=noise_help)
    validate.add_parser(commands)
    return parser


def warn(message):
    print(f"{PROGRAM}: warning: {message}", file=sys.stderr)


def run_compare(args):
    before = read_results(args.before, warn)
    after = read_results(args.after, warn)
    problem = compare.different_machines(before, after)
    if problem and not args.different_machines:
        raise InputError(f"different machines: {problem}; --different-machines compares "
                         "them anyway")
    rows = compare.compare(before, after, args.noise)
    sys.stdout.write(compare.format_report(args.before, before, args.after, after, rows))
    score = next(row for row in rows if row.member == "score")
    return EXIT_WORSE if args.fail_if_worse and score.verdict == compare.WORSE else 0


def run_fleet(args):
    results = fleet.latest_per_host(read_results(args.file, warn, need_host=True), warn)
    hosts, groups = fleet.analyse(results, args.noise)
    if args.html:
        page = html_page.render(args.file, hosts, groups)
        try:
            with open(args.html, "w", encoding="utf-8") as out:
                out.write(page)
        except OSError as error:
            raise InputError(f"cannot write {args.html}: {error.strerror}") from error
    if args.csv:
        fleet.write_csv(sys.stdout, hosts)
    else:
        sys.stdout.write(fleet.format_report(args.file, hosts, groups))
    return 0


def main(argv, version):
    # Names that the terminal's encoding cannot show come out as escapes
    # rather than stopping the report.
    sys.stdout.reconfigure(errors="backslashreplace")
    sys.stderr.reconfigure(errors="backslashreplace")
    args = build_parser(version).parse_args(argv)
    try:
        if args.command == "validate":
            status = validate.run(args, warn)
        else:
            status = run_compare(args) if args.command == "compare" else run_fleet(args)
        sys.stdout.flush()
        return status
    except (InputError, html_page.MissingMatplotlib) as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return EXIT_ERROR
    except OSError:
        # A closed pipe or a full disk: say so once, and keep Python from
        # failing again when it flushes standard output at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print(f"{PROGRAM}: could not write the report to standard output", file=sys.stderr)
        return EXIT_ERROR
