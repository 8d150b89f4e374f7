#!/usr/bin/env python3
"""Measures what talvorin holds before its kernels, where a tight memory limit refuses it.

Makes a memory cgroup as a child of this process's own (cgroup v1 memory or v2
with the memory controller delegated; needs root), limits it to LIMIT_MIB
(default 16), runs `talvorin --json` in it TIMES times (default 5) and prints,
for each run, its exit status, its line on stderr, its peak resident set size
(GNU time, Debian package time) and the cgroup's peak charge (v1 memory.max_usage_in_bytes, v2
memory.peak where the kernel has it); then the median and the best of each.
The program refuses such a limit right after probing the machine, so its
peak is the footprint before the kernels. Removes the cgroup at the end.
Usage: tools/refusal_footprint.py [binary] [LIMIT_MIB] [TIMES]
"""
import os
import statistics
import subprocess
import sys
import tempfile


def own_memory_cgroup():
    """The directory of this process's memory cgroup and the name of its limit file."""
    with open("/proc/self/cgroup") as membership:
        lines = [line.rstrip("\n").split(":", 2) for line in membership]
    for _, controllers, path in lines:
        if "memory" in controllers.split(","):
            return "/sys/fs/cgroup/memory" + path, "memory.limit_in_bytes", "memory.max_usage_in_bytes"
    for _, controllers, path in lines:
        if controllers == "" and os.path.exists("/sys/fs/cgroup/cgroup.controllers"):
            return "/sys/fs/cgroup" + path, "memory.max", "memory.peak"
    sys.exit("no memory cgroup of this process in /proc/self/cgroup")


def run_once(binary, directory, peak_file):
    # GNU time reports the program's own peak: a fork of this Python process
    # would carry Python's pages into the figure.
    with tempfile.NamedTemporaryFile("r") as rss:
        done = subprocess.run(
            ["/usr/bin/time", "-f", "%M", "-o", rss.name, binary, "--json"],
            capture_output=True, text=True,
            preexec_fn=lambda: open(os.path.join(directory, "cgroup.procs"), "w").write(
                str(os.getpid())))
        rss_kib = int(rss.read().split()[-1])
    peak_path = os.path.join(directory, peak_file)
    charge = int(open(peak_path).read()) if os.path.exists(peak_path) else None
    return done.returncode, done.stderr.strip(), rss_kib, charge


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/talvorin"
    limit_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 16
    times = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    if os.geteuid() != 0:
        sys.exit("needs root to make a memory cgroup")
    own, limit_file, peak_file = own_memory_cgroup()
    rss, charges = [], []
    for i in range(times):
        # A fresh cgroup for each run, so that its peak is that run's alone.
        directory = os.path.join(own, f"talvorin-footprint-{os.getpid()}-{i}")
        os.mkdir(directory)
        try:
            with open(os.path.join(directory, limit_file), "w") as limit:
                limit.write(str(limit_mib << 20))
            status, line, rss_kib, charge = run_once(binary, directory, peak_file)
        finally:
            os.rmdir(directory)
        print(f"run {i + 1}: exit {status}, peak RSS {rss_kib} KiB, cgroup peak "
              f"{charge} bytes; stderr: {line}")
        rss.append(rss_kib)
        if charge is not None:
            charges.append(charge)
    if rss:
        print(f"peak RSS: median {statistics.median(rss) / 1024:.1f} MiB, "
              f"best {min(rss) / 1024:.1f} MiB over {len(rss)} runs")
    if charges:
        print(f"cgroup peak: median {statistics.median(charges) / 2**20:.1f} MiB, "
              f"best {min(charges) / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
