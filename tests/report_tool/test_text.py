"""The one rule for names from outside, against the table the C++ tests read."""

import re
from pathlib import Path

from talvorin_report.terminal import cut
from talvorin_report.text import printable_text

TABLE = Path(__file__).resolve().parents[1] / "support" / "hostile_names.tsv"


def field(text):
    """A field of the table as bytes: \\xHH is the byte HH, \\\\ a backslash."""
    return re.sub(rb"\\(\\|x([0-9A-Fa-f]{2}))",
                  lambda m: bytes([int(m[2], 16)]) if m[2] else b"\\",
                  text.encode("utf-8"))


def hostile_names():
    rows = []
    for line in TABLE.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            what, name, shown, _ = line.split("\t")
            rows.append((what, field(name), field(shown).decode("utf-8")))
    return rows


def test_every_hostile_name_is_shown_as_the_programs_show_it():
    rows = hostile_names()
    assert len(rows) >= 10
    for what, name, shown in rows:
        # Python holds text, not bytes: an ill-formed sequence reaches the rule
        # as the decoder's U+FFFD, one for each that printable_text replaces.
        text = name.decode("utf-8", errors="replace")
        assert printable_text(text) == shown, what
        assert printable_text(shown) == shown, what
        assert cut(text, 80) == shown, what


def test_a_lone_surrogate_is_replaced():
    # JSON's \ud800 escape gives Python a code point no UTF-8 file can hold.
    assert printable_text("a\ud800z") == "a\ufffdz"
