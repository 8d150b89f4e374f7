"""The command line of talvorin-report."""

import argparse
import os
import sys
import tempfile

from . import compare, fleet, html_page, validate
from .results import STDIN, InputError, display_name, read_results
from .terminal import printable

PROGRAM = "talvorin-report"

# 2 is what --fail-if-worse returns, so a usage error must not return it too.
EXIT_ERROR = 1
EXIT_WORSE = 2
EXIT_INTERRUPTED = 130  # 128 + SIGINT, as a shell reports Ctrl-C

# Random bytes give a warning a line; after this many the rest are counted.
MAX_WARNINGS = 100

FAIL_IF_WORSE = "--fail-if-worse"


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


def alpha_level(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not 0 < value < 1:
        raise argparse.ArgumentTypeError(f"not between 0 and 1: {text!r}")
    return value


def thresholds(text):
    try:
        return compare.parse_thresholds(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


class Warnings:
    """Warnings on standard error, one line each, at most MAX_WARNINGS."""

    def __init__(self):
        self.count = 0

    def __call__(self, message):
        self.count += 1
        if self.count <= MAX_WARNINGS:
            print(f"{PROGRAM}: warning: {message}", file=sys.stderr)

    def close(self):
        if self.count > MAX_WARNINGS:
            print(f"{PROGRAM}: warning: {self.count - MAX_WARNINGS} more warnings not shown",
                  file=sys.stderr)


def run_compare(args, warn):
    if args.before == STDIN and args.after == STDIN:
        raise InputError("BEFORE and AFTER cannot both be standard input")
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
                                             comparison, failed))
    else:
        sys.stdout.write(compare.format_report(display_name(args.before), before,
                                               display_name(args.after), after, comparison))
    if failed:
        print(f"{PROGRAM}: worse beyond the noise: "
              + ", ".join(f"{row.name} {row.change * 100:+.1f}%" if row.change is not None
                          else row.name for row in failed), file=sys.stderr)
        return EXIT_WORSE
    return 0


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def write_page(path, page):
    """The page written whole or not at all: a half-written page would look
    like a fleet with fewer hosts."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=folder, delete=False,
                                         prefix=".talvorin-report-") as out:
            try:
                out.write(page)
            except BaseException:
                os.unlink(out.name)
                raise
        os.chmod(out.name, 0o666 & ~_umask())
        os.replace(out.name, path)
    except OSError as error:
        raise InputError(f"cannot write {printable(path)}: {error.strerror}") from error


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def run_fleet(args, warn):
    if args.html and args.file != STDIN and same_file(args.html, args.file):
        raise InputError(f"--html {printable(args.html)} is the input file; refusing to "
                         "overwrite it")
    results = fleet.latest_per_host(read_results(args.file, warn, need_host=True), warn)
    hosts, groups = fleet.analyse(results, args.noise)
    if args.html:
        write_page(args.html, html_page.render(display_name(args.file), hosts, groups))
    if args.csv:
        fleet.write_csv(sys.stdout, hosts)
    else:
        sys.stdout.write(fleet.format_report(display_name(args.file), hosts, groups))
    return 0


def run_validate(args, warn):
    for path in (args.scores, args.solves):
        if args.html and path != STDIN and same_file(args.html, path):
            raise InputError(f"--html {printable(args.html)} is an input file; refusing to "
                             "overwrite it")
    sys.stdout.write(validate.run(args, warn, write_page))
    return 0


def build_parser(version):
    parser = Parser(
        prog=PROGRAM,
        description="Compares talvorin results from before and after a change, and picks "
        "out the slow machines of a fleet. Reads files of JSON lines as `talvorin --json` "
        "writes them; a FILE of - is standard input.",
        epilog="Exit status: 0 when the report was written, 1 on an error (no usable line "
        "in a file, machines that differ, bad usage), 2 from compare --fail-if-worse when "
        "a figure it names is worse beyond the noise.")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {version}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    noise_help = ("noise band in percent for every figure, instead of the one measured from "
                  "the files or the repeatability figures")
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
    c.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=noise_help)
    c.add_argument("--alpha", type=alpha_level, default=compare.DEFAULT_ALPHA, metavar="LEVEL",
                   help="significance level of the test (default %(default)s)")
    c.add_argument("--json", action="store_true", help="print the comparison as one JSON line")
    c.set_defaults(run=run_compare)

    f = commands.add_parser(
        "fleet", help="a table of many hosts, with the slow ones among identical ones",
        description="Reads JSON lines with a host member, as docs/fleet.md makes them, "
        "prints them sorted by score and names each host whose score or sub-score is "
        "below its group's median by more than the noise band; a group is the hosts "
        "with the same cpu and logical_cpus and mem_gb within 2 %%, and needs at least 3.")
    f.add_argument("file", metavar="FILE", help="JSON lines, one per host, with a host member")
    f.add_argument("--csv", action="store_true", help="print the table as CSV instead")
    f.add_argument("--html", metavar="OUT", help="also write a self-contained web page to OUT")
    f.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=noise_help)
    f.set_defaults(run=run_fleet)
    validate.add_parser(commands).set_defaults(run=run_validate)
    return parser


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


def _standard_streams():
    """Standard error made writable even when closed (warnings then go
    nowhere); False when standard output is closed, where no report can go."""
    if sys.stderr is None:
        sys.stderr = open(os.devnull, "w", encoding="utf-8")
    if sys.stdout is None:
        return False
    # Names that the terminal's encoding cannot show come out as escapes
    # rather than stopping the report.
    for stream in (sys.stdout, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")
    return True


def main(argv, version):
    if not _standard_streams():
        print(f"{PROGRAM}: standard output is closed; nowhere to write the report",
              file=sys.stderr)
        return EXIT_ERROR
    warn = Warnings()
    try:
        args = build_parser(version).parse_args(with_flag_values(argv))
        try:
            status = args.run(args, warn)
        finally:
            warn.close()  # before any error line, which should come last
        sys.stdout.flush()
        return status
    except (InputError, html_page.MissingMatplotlib) as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return EXIT_ERROR
    except KeyboardInterrupt:
        print(f"{PROGRAM}: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except OSError:
        # A closed pipe or a full disk: say so once, and keep Python from
        # failing again when it flushes standard output at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print(f"{PROGRAM}: could not write the report to standard output", file=sys.stderr)
        return EXIT_ERROR
