#!/usr/bin/env bash
# Fails if an ARM64 object or library holds a fused multiply-add in any form:
# scalar (fmadd, fmsub, fnmadd, fnmsub) or vector (fmla, fmls, also by element).
# The kernels' checksums need every product rounded before it is added.
# Usage: .ci/no-fused-multiply-add.sh LIBRARY...
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 LIBRARY..." >&2; exit 2; }
for library in "$@"; do
  disassembly=$(aarch64-linux-gnu-objdump -d "$library")
  if fused=$(grep -E '\s(fn?m(add|sub)|fml[as])\s' <<<"$disassembly"); then
    echo "$fused" >&2
    echo "$library contains $(wc -l <<<"$fused") fused multiply-add instructions" >&2
    exit 1
  fi
done
