#!/usr/bin/env bash
# The measurements behind talvorin-solve's claims, for an idle machine (no
# build, test or other job running): it prints the load average first, then
#   1. the default suite's iteration counts and times, talvorin-solve's dual
#      simplex against the clp command's (`clp FILE -dualsimplex`);
#   2. the Kennington suite with each method of CLP and of GLPK;
#   3. the default suite with --jobs 1 against --jobs all, with the
#      efficiency of the copies;
#   4. how long the default suite takes, start to end;
#   5. the default suite through the --command wrappers against in-process,
#      for CLP's dual simplex and GLPK's simplex, the two taking turns on each
#      instance: each instance's best time both ways, its ratio, and what
#      timed the wrapper's figure.
#   tools/solve-measure.sh [BUILD_DIR]        (default build/release)
# It needs jq, the clp command and glpsol (Debian: jq, coinor-clp, glpk-utils).
set -euo pipefail

build=${1:-build/release}
solve=$build/talvorin-solve
suite=src/solve/netlib
[ -x "$solve" ] || { echo "solve-measure: no $solve; build it first (cmake --build $build)" >&2; exit 1; }
for tool in jq clp glpsol; do
  command -v "$tool" >/dev/null || { echo "solve-measure: $tool is missing" >&2; exit 1; }
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

echo "== 1. The default suite: talvorin-solve's dual simplex against the clp command"
printf '%-10s %10s %10s %10s %10s %10s\n' instance iterations clp_iter best_s cpu_s clp_s
line=$("$solve" --json --repeat 3 2>/dev/null || true)
for file in "$suite"/*.mps.gz; do
  name=$(basename "$file" .mps.gz)
  clp_figures=$(clp "$file" -dualsimplex |
    sed -n 's/^Optimal objective [^ ]* - \([0-9]*\) iterations time \([0-9.]*\).*/\1 \2/p')
  ours=$(jq -r --arg n "$name" \
    '.instances[] | select(.name == $n) | "\(.iterations) \(.best_s) \(.cpu_s)"' <<<"$line")
  [ -n "$ours" ] || continue
  read -r iterations best cpu <<<"$ours"
  read -r clp_iterations clp_seconds <<<"$clp_figures"
  printf '%-10s %10s %10s %10s %10s %10s\n' "$name" "$iterations" "$clp_iterations" "$best" "$cpu" \
    "$clp_seconds"
done
echo "(clp prints processor time; best_s is wall time, cpu_s its processor time)"
echo

echo "== 2. The Kennington suite, each method and solver"
printf '%-8s %-9s %-8s %10s %10s %10s %8s\n' solver method instance iterations best_s cpu_s check
for run in "clp dual" "clp primal" "clp barrier" "glpk simplex" "glpk interior"; do
  read -r solver method <<<"$run"
  "$solve" --json --repeat 1 --suite kennington --solver "$solver" --method "$method" 2>/dev/null |
    jq -r --arg s "$solver" --arg m "$method" '.instances[] |
      "\($s) \($m) \(.name) \(.iterations // "-") \(.best_s // "-") \(.cpu_s // "-") \(.check)"' |
    while read -r a b c d e f g; do
      printf '%-8s %-9s %-8s %10s %10s %10s %8s\n' "$a" "$b" "$c" "$d" "$e" "$f" "$g"
    done || true
done
echo

echo "== 3. Copies at once: --jobs 1 against --jobs all"
"$solve" --json --repeat 3 --jobs 1 2>/dev/null | jq -r '"jobs 1: geomean \(.geomean_s) s"' || true
"$solve" --json --repeat 3 --jobs all 2>/dev/null | jq -r '"jobs \(.jobs): geomean of the best copies \(.geomean_s) s",
  (.instances[] | "  \(.name): alone \(.alone_s) s, median copy \(.median_s) s, \(.solves_per_hour) solves/h, speedup \(.speedup), efficiency \(.efficiency)")' || true
echo

echo "== 4. The default suite, start to end"
start=$(date +%s.%N)
"$solve" --repeat 3 >/dev/null 2>&1 || true
end=$(date +%s.%N)
echo "talvorin-solve with no options: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
echo

echo "== 5. The default suite through the wrappers against in-process"
# The two routes take turns on each instance, three rounds, so that both see
# the same moments of a machine whose speed moves; the best of each is kept.
printf '%-8s %-10s %12s %12s %8s %10s\n' solver instance in_process_s wrapper_s ratio timed_by
wrappers=src/solve/wrappers
best_of() { jq -r '.instances[0].best_s // empty' 2>/dev/null || true; }
for run in "clp clp-json" "glpk glpsol-json"; do
  read -r solver wrapper <<<"$run"
  logs=()
  for file in "$suite"/*.mps.gz; do
    name=$(basename "$file" .mps.gz)
    a='' b=''
    for _ in 1 2 3; do
      t=$("$solve" --json --repeat 1 --solver "$solver" "$file" 2>/dev/null | best_of)
      [ -n "$t" ] && a=$(awk -v x="$t" -v y="$a" 'BEGIN { print (y == "" || x + 0 < y + 0) ? x : y }')
      t=$("$solve" --json --repeat 1 --command "$wrappers/$wrapper {}" "$file" 2>/dev/null | best_of)
      [ -n "$t" ] && b=$(awk -v x="$t" -v y="$b" 'BEGIN { print (y == "" || x + 0 < y + 0) ? x : y }')
    done
    # What timed the wrapper's figure, from one more run of it.
    timed_by=$("$wrappers/$wrapper" "$file" 2>/dev/null | tail -n 1 | jq -r '.timed_by // "-"' || echo -)
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", b / a; else print "-" }')
    printf '%-8s %-10s %12s %12s %8s %10s\n' "$solver" "$name" "${a:--}" "${b:--}" "$ratio" "$timed_by"
    [ "$ratio" != - ] && logs+=("$a $b")
  done
  printf '%s\n' "${logs[@]}" | awk -v s="$solver" '{ a += log($1); b += log($2); n++ }
    END { if (n) printf "%s geomean in-process %.6f s, wrapper %.6f s over %d\n", s, exp(a / n), exp(b / n), n }'
done
