"""Text for a terminal: names from files shown as they are, but safely, and
columns measured as the terminal draws them."""

import unicodedata


def printable(text):
    """text with control characters (an escape sequence in a host name could
    drive the terminal) replaced; every other character is kept."""
    return "".join("\ufffd" if unicodedata.category(c) == "Cc" else c for c in text)


def display_width(text):
    """Terminal columns: wide East Asian characters take two, combining marks none."""
    width = 0
    for c in text:
        if unicodedata.combining(c):
            continue
        width += 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1
    return width
