"""Text for a terminal: names from files shown as they are, but safely, and
columns measured as the terminal draws them."""

import unicodedata

from .text import printable_text

# A name longer than this is cut where it is shown; files and CSV keep it whole.
NAME_COLUMNS = 40
ELLIPSIS = "\u2026"


def printable(text):
    """text as every report shows a name from outside (the one rule of
    text.py)."""
    return printable_text(text)


def char_width(c):
    """Terminal columns of one character: wide East Asian characters take
    two, combining marks none."""
    if unicodedata.combining(c):
        return 0
    return 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1


def display_width(text):
    return sum(map(char_width, text))


def cut(text, columns=NAME_COLUMNS):
    """text, printable, in at most columns terminal columns: a longer one
    ends in an ellipsis. A name of megabytes is read only as far as it shows."""
    head = text[:4 * columns]
    shown = printable(head)
    if len(head) == len(text) and display_width(shown) <= columns:
        return shown
    kept, width = [], 0
    for c in shown:
        width += char_width(c)
        if width > columns - 1:
            break
        kept.append(c)
    return "".join(kept) + ELLIPSIS
