#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them side by side for the same
# bounded time over their seed corpora: ./fuzz/run.sh [seconds, default 60].
# The command-line parser and the SMBIOS table walk each get one core; the
# model reader of talvorin-solve follows them for the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# New inputs go to the build tree; the seeds in the repository stay as they are.
mkdir -p build/fuzz/corpus build/fuzz/smbios_corpus build/fuzz/mps_corpus
common=(-timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" -artifact_prefix=build/fuzz/ -print_final_stats=1)

build/fuzz/fuzz/command_line_fuzz build/fuzz/corpus fuzz/corpus \
  -dict=fuzz/command_line.dict -max_len=20000 "${common[@]}" &
command_line=$!
build/fuzz/fuzz/smbios_fuzz build/fuzz/smbios_corpus fuzz/smbios_corpus \
  -max_len=4096 "${common[@]}" &
smbios=$!

status=0
wait "$command_line" || status=1
wait "$smbios" || status=1
LSAN_OPTIONS=suppressions=fuzz/mps_fuzz.lsan build/fuzz/fuzz/mps_fuzz build/fuzz/mps_corpus fuzz/mps_corpus \
  -dict=fuzz/mps.dict -max_len=4096 "${common[@]}" || status=1
exit "$status"
