#!/usr/bin/env bash
# Builds the command-line fuzz target with clang and runs it for a bounded
# time over the seed corpus: ./fuzz/run.sh [seconds, default 60].
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# New inputs go to the build tree; the seeds in the repository stay as they are.
work=build/fuzz/corpus
mkdir -p "$work"
build/fuzz/fuzz/command_line_fuzz "$work" fuzz/corpus \
  -dict=fuzz/command_line.dict \
  -max_len=20000 \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -max_total_time="$seconds" \
  -artifact_prefix=build/fuzz/ \
  -print_final_stats=1
