#!/usr/bin/env bash
# The packages as users get them: the .deb installed with dpkg, its program
# run and checked against this machine's own build, then removed; the .tar.gz
# and the Windows .zip listed against what they must hold.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=build/package/talvorin_${version}_amd64.deb
tgz=build/package/talvorin-${version}-linux-x86_64.tar.gz
zip=build/windows-package/talvorin-${version}-windows-x86_64.zip

# Every file of a package is listed here, so that one missing or one
# unexpected file fails the check.
expect_listing() {
  local archive=$1 expected=$2 actual
  actual=$(python3 - "$archive" <<'PY'
import sys, tarfile, zipfile
path = sys.argv[1]
if path.endswith(".zip"):
    names = zipfile.ZipFile(path).namelist()
else:
    names = [m.name + ("/" if m.isdir() else "") for m in tarfile.open(path)]
print("\n".join(sorted(n for n in names if not n.endswith("/"))))
PY
)
  if [ "$actual" != "$(sort <<<"$expected")" ]; then
    echo "$archive holds:" >&2
    echo "$actual" >&2
    echo "expected:" >&2
    sort <<<"$expected" >&2
    exit 1
  fi
}

docs="README building development fleet launcher methodology run-cost"
linux_files() {
  local top=$1
  echo "${top}bin/talvorin"
  echo "${top}bin/talvorin-launch"
  echo "${top}share/man/man1/talvorin.1"
  echo "${top}share/man/man1/talvorin-launch.1"
  for d in $docs; do echo "${top}share/doc/talvorin/$d.md"; done
  echo "${top}bin/talvorin-report"
  echo "${top}share/man/man1/talvorin-report.1"
  for m in __init__ cli compare fleet html_page noise results terminal; do
    echo "${top}share/talvorin/talvorin_report/$m.py"
  done
}
expect_listing "$tgz" "$(linux_files "talvorin-${version}-linux-x86_64/")"

trap 'dpkg -r talvorin >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"
for f in $(linux_files /usr/); do
  [ -f "$f" ] || { echo "the installed package lacks $f" >&2; exit 1; }
done
/usr/bin/talvorin --json >build/installed.json
.ci/same-machine.py build/linux.json build/installed.json lf logical_cpus mem_gb cpu
dpkg-deb -f "$deb" Depends | grep -qw python3 || { echo "the .deb does not depend on python3" >&2; exit 1; }
[ "$(/usr/bin/talvorin-report --version)" = "talvorin-report $version" ]
/usr/bin/talvorin-report compare build/installed.json build/installed.json >/dev/null
dpkg -r talvorin
if [ -e /usr/bin/talvorin ]; then
  echo "dpkg -r left /usr/bin/talvorin behind" >&2
  exit 1
fi
trap - EXIT

cmake --workflow --preset windows-package
top="talvorin-${version}-windows-x86_64/"
expect_listing "$zip" "$(
  echo "${top}talvorin.exe"
  echo "${top}talvorin-launch.exe"
  echo "${top}README.txt"
  echo "${top}talvorin.txt"
  for d in $docs; do [ "$d" = README ] || echo "${top}docs/$d.txt"; done
)"
echo "packages checked: $(basename "$deb") $(basename "$tgz") $(basename "$zip")"
