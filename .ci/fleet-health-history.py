#!/usr/bin/env python3
"""Planted results for .ci/fleet-health-check.sh, as JSON lines of the
recipes' form: a day's line of NODE (--day), or a history of NODE and three
peers of the same model, one line each a day (--days), NODE's bandwidth
sub-score halved from day --low-from on; on standard output, or with --dir
in DIR/HOST.jsonl, a file per host as the kit keeps them."""

import argparse
import json
import os
from pathlib import Path

# A line of a fleet's history as the recipes write it, whose scores are 100:
# the tests' record, which they hold to what talvorin writes.
HISTORY = json.loads((Path(__file__).resolve().parents[1] / "tests" / "support" / "records"
                      / "history.jsonl").read_text(encoding="utf-8"))
PEERS = ("peer1", "peer2", "peer3")


def record(host, day, bandwidth):
    return json.dumps({**HISTORY, "host": host, "stream_score": bandwidth,
                       "time": f"2026-11-{day:02d}T02:00:00Z"})


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("node")
    parser.add_argument("--day", type=int, help="only NODE's line of this day")
    parser.add_argument("--bandwidth", type=float, default=100.0,
                        help="NODE's bandwidth sub-score on --day")
    parser.add_argument("--days", type=int, help="the whole history, days 1 to DAYS")
    parser.add_argument("--low-from", type=int, help="the first day NODE is low")
    parser.add_argument("--dir", help="write the history to DIR/HOST.jsonl")
    args = parser.parse_args()
    if args.day is not None:
        print(record(args.node, args.day, args.bandwidth))
        return
    lines: dict[str, list[str]] = {}
    for day in range(1, args.days + 1):
        low = args.low_from is not None and day >= args.low_from
        lines.setdefault(args.node, []).append(record(args.node, day, 50.0 if low else 100.0))
        for peer in PEERS:
            lines.setdefault(peer, []).append(record(peer, day, 100.0))
    if args.dir is None:
        print("\n".join(text for day in zip(*lines.values()) for text in day))
        return
    for host, host_lines in lines.items():
        with open(os.path.join(args.dir, host + ".jsonl"), "w", encoding="utf-8") as out:
            out.write("".join(text + "\n" for text in host_lines))


if __name__ == "__main__":
    main()
