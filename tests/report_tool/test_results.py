"""Reading files of JSON lines: what is used, what is skipped, what is said."""

import pytest
from support import BASE, line, write_lines

from talvorin_report.results import InputError, parse_results, read_results


def parse(data, need_host=False):
    warnings: list[str] = []
    results = parse_results("f.jsonl", data, warnings.append, need_host)
    return results, warnings


# Each bad line gives one warning naming the file and line; the good lines
# around it are used.
BAD_LINES = [
    ("", "f.jsonl:2: blank line; skipped"),
    ("   \t", "f.jsonl:2: blank line; skipped"),
    ("\r", "f.jsonl:2: blank line; skipped"),
    ("{\"cpu\":", "f.jsonl:2: not JSON (Expecting value); skipped"),
    ("node1\t" + line(), "f.jsonl:2: not JSON (Expecting value); skipped"),
    ("[1, 2]", "f.jsonl:2: not a talvorin result (not a JSON object); skipped"),
    (line(score=None), "f.jsonl:2: not a talvorin result (no member 'score'); skipped"),
    (line(runs="3"), "f.jsonl:2: not a talvorin result (member 'runs' has the wrong type); skipped"),
    (line(score=True), "f.jsonl:2: not a talvorin result (member 'score' has the wrong type); skipped"),
    (line(logical_cpus=2.0),
     "f.jsonl:2: not a talvorin result (member 'logical_cpus' has the wrong type); skipped"),
    (line(is_vm=1), "f.jsonl:2: not a talvorin result (member 'is_vm' has the wrong type); skipped"),
    (line(score=-1.0), "f.jsonl:2: not a talvorin result (member 'score' is out of range); skipped"),
    (line().replace("100.0", "NaN", 1),
     "f.jsonl:2: not JSON (NaN is not a JSON value); skipped"),
    (line().replace("100.0", "1e999", 1),
     "f.jsonl:2: not a talvorin result (member 'score' is out of range); skipped"),
    (line(tier="E"),
     "f.jsonl:2: not a talvorin result (member 'tier' is not one of S, A, B, C, D); skipped"),
    (line(runs=0),
     "f.jsonl:2: not a talvorin result (member 'logical_cpus' or 'runs' is below 1); skipped"),
    (line(notes=7), "f.jsonl:2: not a talvorin result (member 'notes' is neither a string nor "
                    "an array of strings); skipped"),
    (line(notes=["a", 1]), "f.jsonl:2: not a talvorin result (member 'notes' is neither a string "
                           "nor an array of strings); skipped"),
    ("[" * 100000, "f.jsonl:2: not JSON (nested too deeply); skipped"),
    # Numbers no float holds, or near the largest, are no measurement.
    (line().replace("100.0", "1" + "0" * 400, 1),
     "f.jsonl:2: not a talvorin result (member 'score' is out of range); skipped"),
    (line().replace("100.0", "1.7e308", 1),
     "f.jsonl:2: not a talvorin result (member 'score' is out of range); skipped"),
    (line().replace("100.0", "9" * 5000, 1),
     "f.jsonl:2: not JSON (Exceeds the limit (4300 digits) for integer string conversion: "
     "value has 5000 digits; use sys.set_int_max_str_digits() to increase the limit); "
     "skipped"),
]


@pytest.mark.parametrize("bad, warning", BAD_LINES)
def test_a_bad_line_is_skipped_with_one_warning(bad, warning):
    data = "\n".join([line(score=90.0), bad, line(score=91.0)]).encode() + b"\n"
    results, warnings = parse(data)
    assert [r["score"] for r in results] == [90.0, 91.0]
    assert [r.where for r in results] == ["f.jsonl:1", "f.jsonl:3"]
    assert warnings == [warning]


def test_a_line_that_is_not_utf8_is_skipped():
    data = line().encode() + b"\n{\"cpu\":\"\xff\xfe\"}\n"
    results, warnings = parse(data)
    assert len(results) == 1
    assert warnings == ["f.jsonl:2: not UTF-8 text; skipped"]


def test_windows_line_ends_are_read_and_named():
    data = (line(score=90.0) + "\r\n" + line(score=91.0) + "\r\n").encode()
    results, warnings = parse(data)
    assert [r["score"] for r in results] == [90.0, 91.0]
    assert warnings == ["f.jsonl:1: Windows line end (CR LF); read without the CR",
                        "f.jsonl:2: Windows line end (CR LF); read without the CR"]


def test_utf16_and_byte_order_marks_as_windows_shells_write_them():
    text = line(cpu="Intel(R) Core(TM) i7 平衡") + "\r\n"
    for data in (text.encode("utf-16"), b"\xef\xbb\xbf" + text.encode()):
        results, _ = parse(data)
        assert [r["cpu"] for r in results] == ["Intel(R) Core(TM) i7 平衡"]


def test_a_last_line_without_a_line_feed_is_used():
    results, warnings = parse(line().encode())
    assert len(results) == 1 and warnings == []


def test_members_are_kept_and_names_as_they_are():
    # The benchmark writes U+FFFD for a processor name that is not UTF-8.
    results, _ = parse((line(cpu="Proc \ufffd \\\"x\\\"", host="rechner-ü") + "\n").encode())
    result = results[0]
    assert result["cpu"] == "Proc \ufffd \\\"x\\\""
    assert result.host == "rechner-ü"
    assert {k: result[k] for k in BASE} == {**BASE, "cpu": result["cpu"]}


@pytest.mark.parametrize("extra, notes, warnings", [
    ({}, [], []),
    ({"notes": ""}, [], []),
    # As the fleet guide's recipes collect it: the lines joined with " | ".
    ({"notes": "talvorin: note: this process may use 1 of 2 logical processors (CPU affinity); "
               "the bandwidth figure is theirs, not the machine's | "
               "talvorin: warning: Balanced power plan"},
     ["this process may use 1 of 2 logical processors (CPU affinity); the bandwidth figure is "
      "theirs, not the machine's"], ["Balanced power plan"]),
    ({"notes": "talvorin: warning: Balanced power plan\ntalvorin: note: ran 3 times\r\n"
               "Warning: Permanently added 'node1' to the list of known hosts.\n"},
     ["ran 3 times"], ["Balanced power plan"]),
    ({"notes": ["talvorin: note: a", "talvorin: warning: b", "talvorin: note: c"]},
     ["a", "c"], ["b"]),
])
def test_notes_and_warnings_from_the_collected_stderr(extra, notes, warnings):
    results, problems = parse((line(**extra) + "\n").encode())
    assert problems == []
    assert (results[0].notes, results[0].warnings) == (notes, warnings)


@pytest.mark.parametrize("host, problem", [
    (None, "without a member 'host' naming the machine"),
    ("", "without a member 'host' naming the machine"),
    (7, "without a member 'host' naming the machine"),
    (" \t", "whose member 'host' is blank"),
])
def test_a_fleet_needs_a_host_name(host, problem):
    results, warnings = parse((line(host=host) + "\n").encode(), need_host=True)
    assert results == []
    assert warnings == [f"f.jsonl:1: a talvorin result {problem}; skipped (add the machine's "
                        "name to each line, e.g. jq -c --arg host NAME '. + {host: $host}', "
                        "as docs/fleet.md shows)"]


# Lines that are used, with one warning each saying what looks wrong.
DOUBTFUL_LINES = [
    (line()[:-1] + ', "score": 90.0}', "f.jsonl:1: member 'score' given more than once; the last "
                                       "value is used; tier B does not match the score 90.0 "
                                       "(tier C)"),
    (line(score=150.0, tier="B"), "f.jsonl:1: tier B does not match the score 150.0 (tier A)"),
    (line(tier="A") + "\r", "f.jsonl:1: Windows line end (CR LF); read without the CR; tier A "
                            "does not match the score 100.0 (tier B)"),
    # A printed 95.0 may be the benchmark's 94.96, rated C.
    (line(score=95.0, tier="C"), None),
    (line(score=95.0, tier="B"), None),
]


@pytest.mark.parametrize("text, warning", DOUBTFUL_LINES)
def test_doubtful_lines_are_used_with_one_warning(text, warning):
    results, warnings = parse((text + "\n").encode())
    assert len(results) == 1
    assert warnings == ([warning] if warning else [])


def test_files_without_a_usable_line_are_refused(tmp_path):
    empty = tmp_path / "empty.jsonl"
    empty.write_bytes(b"")
    blank = write_lines(tmp_path / "blank.jsonl", "", "not json")
    cases = [(str(empty), f"{empty} is empty"),
             (blank, f"{blank} holds no talvorin result line"),
             (str(tmp_path / "missing.jsonl"),
              f"cannot read {tmp_path / 'missing.jsonl'}: No such file or directory")]
    for path, message in cases:
        with pytest.raises(InputError) as caught:
            read_results(path, lambda _: None)
        assert str(caught.value) == message
