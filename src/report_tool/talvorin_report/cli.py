"""The command line of talvorin-report."""

import argparse
import os
import sys
import tempfile

from . import compare, fleet, health, history_page, html_page, metrics, references, validate
from .packages import MissingPackage
from .results import STDIN, InputError, display_name, read_results
from .terminal import printable

PROGRAM = "talvorin-report"

# 2 is what --fail-if-worse returns, so a usage error must not return it too.
EXIT_ERROR = 1
EXIT_WORSE = 2
EXIT_INTERRUPTED = 130  # 128 + SIGINT, as a shell reports Ctrl-C
# 128 + SIGPIPE, as a shell reports a program whose reader stopped early
# (`| head`): the usual ending for a pipe, so it is no error to report.
EXIT_BROKEN_PIPE = 141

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
        # newline="": \n line ends on every system, as metrics files need.
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", newline="", dir=folder,
                                         delete=False,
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
    refuse_to_overwrite("--write-references", args.write_references, [args.file])
    results = fleet.latest_per_host(read_results(args.file, warn, need_host=True), warn)
    hosts, groups = fleet.analyse(results, args.noise)
    if args.html:
        write_page(args.html, html_page.render(display_name(args.file), hosts, groups))
    if args.write_references:
        write_page(args.write_references, references.references_json(groups))
    if args.csv:
        fleet.write_csv(sys.stdout, hosts)
    else:
        sys.stdout.write(fleet.format_report(display_name(args.file), hosts, groups))
    return 0


def positive_count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if not 1 <= value <= 1000:
        raise argparse.ArgumentTypeError(f"not between 1 and 1000: {text!r}")
    return value


def _verdicts(args, warn, need_host=True):
    """The histories of args.files and the verdict on each host; with
    --host, a directory gives only that host's file."""
    if args.needed > args.runs:
        raise InputError(f"--needed {args.needed} is more than --runs {args.runs}")
    reference_for = (references.matcher(references.read_references(args.references))
                     if args.references else lambda result: None)
    host = getattr(args, "host", None)
    files = (health.host_files(args.files, host) if host is not None
             else health.history_files(args.files))
    histories, stale_before = health.read_histories(files, warn, need_host)
    verdicts, groups = health.analyse(histories, args.noise, args.needed, args.runs,
                                      reference_for, stale_before)
    return histories, verdicts, groups


def _only_host(verdicts, host):
    chosen = [v for v in verdicts if v.host == host]
    if not chosen:
        raise InputError(f"no usable line of host {printable(host)}")
    return chosen


def refuse_to_overwrite(option, out, paths):
    """InputError when the file an option writes is one of the input files."""
    for path in paths:
        if out and path != STDIN and same_file(out, path):
            raise InputError(f"{option} {printable(out)} is an input file; refusing to "
                             "overwrite it")


def run_history(args, warn):
    refuse_to_overwrite("--html", args.html, args.files)
    histories, verdicts, groups = _verdicts(args, warn)
    names = ", ".join(display_name(path) for path in args.files)
    if args.html:
        write_page(args.html, history_page.render(names, histories, verdicts, groups,
                                                  args.runs))
    sys.stdout.write(health.format_history(names, verdicts, groups, args.needed, args.runs))
    return 0


def run_health(args, warn):
    _, verdicts, _ = _verdicts(args, warn)
    if args.host is not None:
        verdicts = _only_host(verdicts, args.host)
    sys.stdout.write(health.format_health(verdicts, args.runs))
    return health.exit_status(verdicts)


def run_metrics(args, warn):
    refuse_to_overwrite("--output", args.output, args.files)
    histories, verdicts, _ = _verdicts(args, warn, need_host=False)
    unnamed = [v for v in verdicts if v.host is None]
    if args.host is not None:
        verdicts, labelled = _only_host(verdicts, args.host), False
    elif unnamed and len(verdicts) == 1:
        labelled = False  # a machine's own lines, as `talvorin --json` wrote them
    else:
        if unnamed:
            warn(f"{histories[None].lines} lines without a host member are left out")
        verdicts, labelled = [v for v in verdicts if v.host is not None], True
    # A stale host is retired or renamed: its old figures are not published.
    verdicts = [v for v in verdicts if v.verdict != health.STALE]
    write_page(args.output, metrics.format_metrics(verdicts, histories, labelled))
    return 0


def add_health_parsers(commands, noise_help):
    def judging(p):
        p.add_argument("files", nargs="+", metavar="FILE",
                       help="JSON lines of many runs, with host and time members")
        p.add_argument("--runs", type=positive_count, default=health.DEFAULT_RUNS,
                       metavar="N", help="judge the last N quiet runs (default %(default)s)")
        p.add_argument("--needed", type=positive_count, default=health.DEFAULT_NEEDED,
                       metavar="K", help="K of them low make a host degraded, K back "
                       "within the band healthy again (default %(default)s)")
        p.add_argument("--noise", type=noise_percent, metavar="PERCENT", help=noise_help)
        p.add_argument("--references", metavar="REFS",
                       help="judge hosts without a history of their own against the "
                       "medians that fleet --write-references wrote")

    h = commands.add_parser(
        "history", help="each host's runs against its own baseline and its group",
        description="Reads every line of every host and shows, for each, its newest quiet "
        "run against its own baseline (the median of its earlier quiet runs) and its "
        "group's median, and the health verdict.")
    judging(h)
    h.add_argument("--html", metavar="OUT", help="also write a web page of each group's "
                   "hosts over time to OUT")
    h.set_defaults(run=run_history)

    v = commands.add_parser(
        "health", help="healthy, degraded or inconclusive, as an exit status",
        description="Prints host, verdict and reason or figures, tab-separated, one line per "
        "host. A host is degraded when K of its last N quiet runs are below both its own "
        "baseline and its group's median by more than the noise band; runs with a note are "
        "not counted.",
        epilog="Exit status: 0 healthy, 2 degraded, 3 inconclusive (too few quiet runs), "
        "1 on an error; for several hosts, the worst of them.")
    judging(v)
    v.add_argument("--host", metavar="H", help="judge only host H")
    v.set_defaults(run=run_health)

    m = commands.add_parser(
        "metrics", help="Prometheus text-format metrics for node_exporter",
        description="Writes the newest line of each host, and its health verdict, as "
        "Prometheus metrics with a host label, or for --host H, or lines without host "
        "members, without one. The file is replaced whole.")
    judging(m)
    m.add_argument("--output", required=True, metavar="OUT",
                   help="the file to write, such as DIR/talvorin.prom")
    m.add_argument("--host", metavar="H", help="only host H, without a host label")
    m.set_defaults(run=run_metrics)


def run_validate(args, warn):
    refuse_to_overwrite("--html", args.html, (args.scores, args.solves))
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
        "a figure it names is worse beyond the noise; health: 0 healthy, 2 degraded, 3 "
        "inconclusive. See man talvorin-report.")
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
    f.add_argument("--write-references", metavar="OUT",
                   help="also write each group's medians and tolerance to OUT, as JSON, "
                   "for health --references")
    f.set_defaults(run=run_fleet)
    add_health_parsers(commands, noise_help)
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
    except (InputError, MissingPackage) as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return EXIT_ERROR
    except KeyboardInterrupt:
        print(f"{PROGRAM}: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except BrokenPipeError:
        # The reader has what it wanted; standard error may be the same pipe.
        _discard_output()
        return EXIT_BROKEN_PIPE
    except OSError:
        # A full disk or another failed write: say so once.
        _discard_output()
        print(f"{PROGRAM}: could not write the report to standard output", file=sys.stderr)
        return EXIT_ERROR


def _discard_output():
    """Keeps Python from failing again when it flushes standard output at exit."""
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
