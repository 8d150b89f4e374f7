#!/usr/bin/env python3
"""Checks that two builds' JSON lines describe the same machine.

usage: same-machine.py REFERENCE CANDIDATE LINE_END KEY...

Both files must hold exactly one JSON line; the candidate's must end in
LINE_END ("lf" or "crlf"). KEY is logical_cpus, mem_gb or cpu; mem_gb may
differ by 0.1, since each side rounds its own byte count to one decimal.
"""
import json
import sys


def read_line(path, line_end):
    with open(path, "rb") as f:
        text = f.read()
    if not text.endswith(b"}" + line_end) or text.count(b"\n") != 1:
        sys.exit(f"{path}: not one JSON line ending in {line_end!r}: {text!r}")
    return json.loads(text)


def main():
    reference_path, candidate_path, line_end, *keys = sys.argv[1:]
    reference = read_line(reference_path, b"\n")
    candidate = read_line(candidate_path, {"lf": b"\n", "crlf": b"\r\n"}[line_end])
    differ = [
        key
        for key in keys
        if (abs(candidate[key] - reference[key]) > 0.1 + 1e-9 if key == "mem_gb"
            else candidate[key] != reference[key])
    ]
    for key in differ:
        print(f"{key}: {candidate_path} has {candidate[key]!r}, "
              f"{reference_path} has {reference[key]!r}", file=sys.stderr)
    if differ:
        sys.exit(1)
    print(f"{candidate_path} agrees with {reference_path}: "
          + ", ".join(f"{key} {candidate[key]!r}" for key in keys))


main()
