"""The one rule for text from outside (host, processor, file and solver
names): what is not a printable character never reaches a terminal, a page or
a file. It is the programs' rule (printable_text in src/common/text.hpp),
checked against the same table of hostile names."""

import unicodedata

# The marks, embeddings, overrides and isolates that reorder the text around
# them: a name holding U+202E would read backwards.
BIDIRECTIONAL_CONTROLS = frozenset("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e"
                                   "\u2066\u2067\u2068\u2069")
REPLACEMENT = "\ufffd"


def printable_text(text: str) -> str:
    """text with control characters (C0, DEL and C1, which terminals act on)
    and bidirectional controls dropped, and each lone surrogate, which no
    UTF-8 file can hold, replaced by U+FFFD; every other character, valid
    UTF-8 of any script, is shown as itself."""
    shown = []
    for c in text:
        kind = unicodedata.category(c)
        if kind == "Cs":
            shown.append(REPLACEMENT)
        elif kind != "Cc" and c not in BIDIRECTIONAL_CONTROLS:
            shown.append(c)
    return "".join(shown)
