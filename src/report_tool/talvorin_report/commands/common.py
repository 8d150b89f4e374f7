"""What the subcommands' command lines share: the program's name, the exit
statuses and the types of their options' values."""

import argparse

PROGRAM = "talvorin-report"

# 2 is what --fail-if-worse returns, so a usage error must not return it too.
EXIT_ERROR = 1
EXIT_WORSE = 2

NOISE_HELP = ("noise band in percent for every figure, instead of the one measured from "
              "the files or the repeatability figures")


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


def positive_count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if not 1 <= value <= 1000:
        raise argparse.ArgumentTypeError(f"not between 1 and 1000: {text!r}")
    return value
