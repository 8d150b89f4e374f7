#!/bin/sh
# The --command wrappers for the clp command and glpsol: the line they end
# with on a model that has an optimum, and status 1 for each way a run can
# end without one.
#   wrappers_test.sh WRAPPER_FOLDER SUITE_FOLDER
set -u
wrappers=$1
suite=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# x + y <= -1 with x, y >= 0: no feasible point.
cat > "$work/infeasible.mps" <<'MPS'
NAME          NOPOINT
ROWS
 N  COST
 L  LIM
COLUMNS
    X         COST      1.0
    X         LIM       1.0
    Y         COST      1.0
    Y         LIM       1.0
RHS
    RHS       LIM       -1.0
ENDATA
MPS

# expect_line NAME EXPECTED COMMAND...: the command succeeds and its last line
# of output is EXPECTED.
expect_line() {
  name=$1
  expected=$2
  shift 2
  if ! out=$("$@" 2>"$work/err"); then
    echo "FAIL $name: status $? ($(cat "$work/err"))"
    failures=$((failures + 1))
    return
  fi
  last=$(printf '%s\n' "$out" | tail -n 1)
  if [ "$last" != "$expected" ]; then
    echo "FAIL $name: last line '$last', expected '$expected'"
    failures=$((failures + 1))
  fi
}

# expect_failure NAME STDERR_TEXT COMMAND...: the command exits 1 and says
# STDERR_TEXT on standard error.
expect_failure() {
  name=$1
  text=$2
  shift 2
  "$@" >/dev/null 2>"$work/err"
  status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "$text" "$work/err"; then
    echo "FAIL $name: status $status, stderr '$(cat "$work/err")', expected 1 and '$text'"
    failures=$((failures + 1))
  fi
}

# A wrapper's line with its time members, which vary, as TIME: the
# objective and the iterations do not vary. A time must be a positive figure.
timeless() {
  "$@" | sed 's/"solve_s": [0-9.]*[1-9][0-9.]*, "resolution_s": [0-9e.+-]*, "timed_by": "[a-z]*"/TIME/'
}

# The time rule: the solver's figure only when it resolves under a tenth of
# it, the wrapper's clock otherwise, and no figure that neither resolves.
time_members() {
  "$wrappers/solve-time" "$@"
}
expect_line "clp coarse" '"solve_s": 0.003000000, "resolution_s": 1e-09, "timed_by": "wrapper"' \
  time_members 0.002 1700000000000000000 1700000000003000000 clp
expect_line "clp fine" '"solve_s": 0.212, "resolution_s": 1e-03, "timed_by": "clp"' \
  time_members 0.212 1700000000000000000 1700000000213000000 clp
expect_line "glpsol zero" '"solve_s": 0.000900000, "resolution_s": 1e-09, "timed_by": "wrapper"' \
  time_members 0.0 1700000000000000000 1700000000000900000 glpsol
expect_line "glpsol seconds" '"solve_s": 2.5, "resolution_s": 1e-01, "timed_by": "glpsol"' \
  time_members 2.5 1700000000000000000 1700000002600000000 glpsol
expect_line "whole seconds" '"solve_s": 12, "resolution_s": 1, "timed_by": "wrapper"' \
  time_members 0.4 1700000000 1700000012 glpsol
expect_line "unresolved" '"solve_s": null, "resolution_s": 1, "timed_by": "wrapper"' \
  time_members 0.0 1700000000 1700000001 glpsol
expect_line "exponent" '"solve_s": 0.500000000, "resolution_s": 1e-09, "timed_by": "wrapper"' \
  time_members 1e-05 1700000000000000000 1700000000500000000 clp

afiro=$suite/afiro.mps.gz
expect_line "clp dual" '{TIME, "objective": -464.7531429, "iterations": 5}' \
  timeless "$wrappers/clp-json" "$afiro"
expect_failure "clp typo" "No match for dualsimplx" "$wrappers/clp-json" "$afiro" -dualsimplx
expect_failure "clp missing file" "Unable to open" "$wrappers/clp-json" "$work/none.mps"
expect_failure "clp infeasible" "clp found no optimum" "$wrappers/clp-json" "$work/infeasible.mps"

expect_line "glpsol simplex" '{TIME, "objective": -4.647531429e+02, "iterations": 10}' \
  timeless "$wrappers/glpsol-json" "$afiro"
expect_line "glpsol interior" '{TIME, "objective": -4.647531425e+02, "iterations": 13}' \
  timeless "$wrappers/glpsol-json" "$afiro" --interior
expect_failure "glpsol missing file" "glpsol failed" "$wrappers/glpsol-json" "$work/none.mps"
expect_failure "glpsol infeasible" "glpsol found no optimum" "$wrappers/glpsol-json" \
  "$work/infeasible.mps"

[ "$failures" -eq 0 ] && echo "all wrapper cases pass"
[ "$failures" -eq 0 ]
