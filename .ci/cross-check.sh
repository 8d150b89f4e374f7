#!/usr/bin/env bash
# Windows x86-64 under Wine and Linux ARM64 under qemu-user: build, run the unit
# tests, and check that the Windows program sees the same machine as the Linux
# one (build/test/talvorin, built by the native test workflow beforehand).
set -euo pipefail
cd "$(dirname "$0")/.."

wine_prefix="$PWD/build/windows-test/wineprefix"
trap 'WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true' EXIT

cmake --workflow --preset windows-test
cmake --workflow --preset windows

build/test/talvorin --json >build/linux.json
cmake/wine-run.sh "$wine_prefix" build/windows/talvorin.exe --json >build/windows.json

python3 - build/linux.json build/windows.json <<'PY'
import json
import sys

linux_path, windows_path = sys.argv[1:]
with open(linux_path, "rb") as f:
    linux_text = f.read()
with open(windows_path, "rb") as f:
    windows_text = f.read()

# Windows writes standard output in text mode: its one line ends in CR LF.
assert linux_text.endswith(b"}\n") and linux_text.count(b"\n") == 1, linux_text
assert windows_text.endswith(b"}\r\n") and windows_text.count(b"\n") == 1, windows_text
linux = json.loads(linux_text)
windows = json.loads(windows_text)

problems = []
if windows["logical_cpus"] != linux["logical_cpus"]:
    problems.append("logical_cpus")
if abs(windows["mem_gb"] - linux["mem_gb"]) > 0.1 + 1e-9:
    problems.append("mem_gb")
if windows["cpu"] != linux["cpu"]:
    problems.append("cpu")
for key in problems:
    print(f"{key}: Windows {windows[key]!r}, Linux {linux[key]!r}", file=sys.stderr)
if problems:
    sys.exit(1)
print(f"Windows and Linux builds agree: {linux['cpu']!r}, "
      f"{linux['logical_cpus']} logical processors, {linux['mem_gb']} GiB")
PY

cmake --workflow --preset arm64

# ARM64 compilers fuse multiplies and adds unless told not to; the kernels'
# checksums need every product rounded first, so the library may hold no fused
# instruction.
if aarch64-linux-gnu-objdump -d build/arm64/libtalvorin_core.a | grep -E '\sfn?m(add|sub)\s'; then
  echo "build/arm64/libtalvorin_core.a contains fused multiply-add instructions" >&2
  exit 1
fi
