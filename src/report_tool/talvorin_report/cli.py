"""The command line of talvorin-report."""

import argparse
import os
import sys

from .commands import compare, fleet, health, history, metrics, validate
from .commands.common import EXIT_ERROR, PROGRAM
from .packages import MissingPackage
from .results import InputError

# In the order that --help lists them.
SUBCOMMANDS = (compare, fleet, history, health, metrics, validate)

EXIT_INTERRUPTED = 130  # 128 + SIGINT, as a shell reports Ctrl-C
# 128 + SIGPIPE, as a shell reports a program whose reader stopped early
# (`| head`): the usual ending for a pipe, so it is no error to report.
EXIT_BROKEN_PIPE = 141

# Random bytes give a warning a line; after this many the rest are counted.
MAX_WARNINGS = 100


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(EXIT_ERROR, f"{PROGRAM}: {message}\n")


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

    for subcommand in SUBCOMMANDS:
        subcommand.add_parser(commands)
    return parser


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
        args = build_parser(version).parse_args(compare.with_flag_values(argv))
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
