#!/usr/bin/env bash
# A CI check that cannot run here (no root, no cgroup v1, no mirror) must not
# pass as if it had run. Usage: .ci/skip-or-fail.sh NAME REASON, where the
# check stands. It exits 0, saying that NAME was skipped, when NAME is among
# the names in TALVORIN_ALLOW_SKIPS (separated by spaces, commas or
# semicolons, as for the tests); else it says why NAME cannot run and exits 1,
# which fails the check.
set -euo pipefail
name=$1 reason=$2
allowed=${TALVORIN_ALLOW_SKIPS:-}
allowed=${allowed//[,;]/ }
case " $allowed " in
  *" $name "*)
    echo "ci: SKIPPED $name: $reason (allowed by TALVORIN_ALLOW_SKIPS)" >&2
    exit 0
    ;;
esac
echo "ci: $name cannot run: $reason; TALVORIN_ALLOW_SKIPS=$name would skip it" >&2
exit 1
