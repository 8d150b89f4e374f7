"""Text for a terminal: names from files shown as they are, but safely, and
columns measured as the terminal draws them."""

import unicodedata

# Characters that reorder the text around them (the bidirectional embeddings,
# overrides and isolates, and the marks): a name holding U+202E would show
# one text in the terminal and another in a chart.
BIDI_CONTROLS = frozenset("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e"
                          "\u2066\u2067\u2068\u2069")

# A name longer than this is cut where it is shown; files and CSV keep it whole.
NAME_COLUMNS = 40
ELLIPSIS = "\u2026"


def _escaped(c):
    code = ord(c)
    return f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}"


def printable(text):
    """text with control characters (an escape sequence in a host name could
    drive the terminal), bidirectional controls and lone surrogates (which no
    UTF-8 file can hold) written as escapes, \\x1b or \\u202e; every other
    character is kept."""
    return "".join(_escaped(c) if unicodedata.category(c) in ("Cc", "Cs") or c in BIDI_CONTROLS
                   else c
                   for c in text)


def without_surrogates(text):
    """text with its lone surrogates written as escapes, \\udc80, and every
    other character kept: for files whose own escaping comes after."""
    return text.encode("utf-8", "backslashreplace").decode("utf-8")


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
