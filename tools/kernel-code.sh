#!/usr/bin/env bash
# Prints the machine code of the measurement kernels (the three measure_
# functions, the simplex iteration and the triad loops) in a built program,
# with addresses and symbol offsets removed, so that two builds can be compared
# with diff: a change that should leave the kernels alone must print the same.
#   tools/kernel-code.sh build/release/talvorin > kernels.txt
set -euo pipefail
program=${1:?usage: $0 path/to/talvorin}

# Each kernel with whatever the compiler split off it (.cold parts, clones).
symbols=$(nm --defined-only "$program" | awk '{print $3}' |
          grep -E '(measure_latency|measure_stream|measure_simplex|simplex_iteration|triad)' | sort -u)
[ -n "$symbols" ] || { echo "kernel-code: no kernel symbols in $program" >&2; exit 1; }

for symbol in $symbols; do
  echo "== $(c++filt "$symbol")"
  # Drop the address column, the absolute targets of calls and jumps, and
  # the distances to read-only data (which move whenever any other code
  # does); keep the instructions and the functions they call.
  objdump -d --no-show-raw-insn --disassemble="$symbol" "$program" |
    sed -n '/^[0-9a-f]* <.*>:$/,$p' | tail -n +2 |
    sed -E -e 's/^ *[0-9a-f]+:\t//' -e 's/\b[0-9a-f]+ </</' -e 's/<([^>+]*)\+0x[0-9a-f]+>/<\1+off>/' \
           -e 's/-?0x[0-9a-f]+\(%rip\)/(%rip)/' -e 's/ *# <.*>$//'
done
