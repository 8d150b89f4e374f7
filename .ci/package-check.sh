#!/usr/bin/env bash
# The packages as users get them: the .deb linted, installed with dpkg, its
# program run and checked against this machine's own build, then removed; the
# static programs of the .tar.gz checked and run; the Windows .zip and the
# ARM64 packages listed against what they must hold and their README and
# programs checked.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package
cmake --workflow --preset static
# This machine as the native build of the .deb sees it, for the packaged
# programs to agree with.
build/deb/talvorin --json >build/linux.json
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/deb/CMakeCache.txt)
deb=build/package/talvorin_${version}_amd64.deb
solve_deb=build/package/talvorin-solve_${version}_amd64.deb
tgz=build/package/talvorin-${version}-linux-x86_64.tar.gz
zip=build/windows-package/talvorin-${version}-windows-x86_64.zip
arm64_deb=build/arm64-package/talvorin_${version}_arm64.deb
arm64_tgz=build/arm64-package/talvorin-${version}-linux-arm64.tar.gz

# Every file of a package is listed here, so that one missing or one
# unexpected file fails the check.
expect_listing() {
  local archive=$1 expected=$2 actual
  actual=$(python3 - "$archive" <<'PY'
import io, subprocess, sys, tarfile, zipfile
path = sys.argv[1]
if path.endswith(".zip"):
    names = zipfile.ZipFile(path).namelist()
elif path.endswith(".deb"):
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True)
    names = [m.name.removeprefix(".") + ("/" if m.isdir() else "")
             for m in tarfile.open(fileobj=io.BytesIO(listing.stdout))]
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

docs="README architecture building development fleet launcher methodology run-cost validation"
# The files of a Linux package below its top; the .deb has Debian's copyright
# file and changelog where the others have LICENSE.
linux_files() {
  local top=$1 licence=$2
  echo "${top}bin/talvorin"
  echo "${top}bin/talvorin-launch"
  echo "${top}share/man/man1/talvorin.1.gz"
  echo "${top}share/man/man1/talvorin-launch.1.gz"
  for d in $docs; do echo "${top}share/doc/talvorin/$d.md"; done
  echo "${top}share/doc/talvorin/fleet-report-60.png"
  echo "${top}share/doc/talvorin/fleet-report-500.png"
  echo "${top}bin/talvorin-report"
  echo "${top}share/man/man1/talvorin-report.1.gz"
  for m in src/report_tool/talvorin_report/*.py; do
    echo "${top}share/talvorin/talvorin_report/${m##*/}"
  done
  for f in $licence; do echo "${top}share/doc/talvorin/$f"; done
}
deb_licence="copyright changelog.gz"
expect_listing "$deb" "$(linux_files /usr/ "$deb_licence")"
expect_listing "$tgz" "$(linux_files "talvorin-${version}-linux-x86_64/" LICENSE)"
solve_files() {
  echo /usr/bin/talvorin-solve
  echo /usr/share/man/man1/talvorin-solve.1.gz
  for f in src/solve/netlib/*; do echo "/usr/share/talvorin/netlib/$(basename "$f")"; done
  for f in src/solve/kennington/*; do echo "/usr/share/talvorin/kennington/$(basename "$f")"; done
  for f in src/solve/wrappers/*; do echo "/usr/share/talvorin/wrappers/$(basename "$f")"; done
  echo /usr/share/doc/talvorin-solve/copyright
  echo /usr/share/doc/talvorin-solve/changelog.gz
}
expect_listing "$solve_deb" "$(solve_files)"
# Installing talvorin must never bring in a solver library; talvorin-solve
# brings in CLP's.
if dpkg-deb -f "$deb" Depends | grep -q coinor; then
  echo "the talvorin .deb depends on a solver library: $(dpkg-deb -f "$deb" Depends)" >&2
  exit 1
fi
dpkg-deb -f "$solve_deb" Depends | grep -qw coinor-libclp1 ||
  { echo "the talvorin-solve .deb does not depend on coinor-libclp1" >&2; exit 1; }
dpkg-deb -f "$solve_deb" Depends | grep -qw libglpk40 ||
  { echo "the talvorin-solve .deb does not depend on libglpk40" >&2; exit 1; }

# Debian's own checks: no error and no warning. The informational tags that
# remain are listed, with their reasons, in docs/building.md.
lintian --fail-on error,warning --display-info "$deb"
lintian --fail-on error,warning --display-info "$solve_deb"

trap 'dpkg -r talvorin >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"
for f in $(linux_files /usr/ "$deb_licence"); do
  [ -f "$f" ] || { echo "the installed package lacks $f" >&2; exit 1; }
done
/usr/bin/talvorin --json >build/installed.json
.ci/same-machine.py build/linux.json build/installed.json lf logical_cpus mem_gb cpu
dpkg-deb -f "$deb" Depends | grep -qw python3 || { echo "the .deb does not depend on python3" >&2; exit 1; }
# A minimal image must not be offered a compiler through matplotlib.
if [ -n "$(dpkg-deb -f "$deb" Recommends)" ]; then
  echo "the .deb recommends $(dpkg-deb -f "$deb" Recommends)" >&2
  exit 1
fi
[ "$(/usr/bin/talvorin-report --version)" = "talvorin-report $version" ]
/usr/bin/talvorin-report compare build/installed.json build/installed.json >/dev/null
dpkg -r talvorin
if [ -e /usr/bin/talvorin ]; then
  echo "dpkg -r left /usr/bin/talvorin behind" >&2
  exit 1
fi
trap - EXIT

# talvorin-solve alone: it finds its suite where the package puts it and
# solves its smallest instance to the recorded optimum (the suite's timing is
# a measurement, not a check).
trap 'dpkg -r talvorin-solve >/dev/null 2>&1 || true' EXIT
dpkg -i "$solve_deb"
/usr/bin/talvorin-solve --json --repeat 1 --objective -464.75314286 \
  /usr/share/talvorin/netlib/afiro.mps.gz | grep -q '"check":"ok"'
dpkg -r talvorin-solve
[ ! -e /usr/bin/talvorin-solve ] || { echo "dpkg -r left /usr/bin/talvorin-solve behind" >&2; exit 1; }
trap - EXIT

# The tarball's programs are linked statically: no dynamic section, so no
# loader and no C library of the host's, and a C library that asks the kernel
# for no more than Linux 3.2.
rm -rf build/static-unpacked && mkdir build/static-unpacked
tar -xzf "$tgz" -C build/static-unpacked --strip-components=1
for program in talvorin talvorin-launch; do
  binary=build/static-unpacked/bin/$program
  if ! readelf -d "$binary" | grep -q '^There is no dynamic section in this file\.$'; then
    echo "$binary has a dynamic section:" >&2
    readelf -d "$binary" >&2
    exit 1
  fi
  if ! readelf -n "$binary" | grep -q 'OS: Linux, ABI: 3\.2\.0$'; then
    echo "$binary asks for a kernel other than Linux 3.2:" >&2
    readelf -n "$binary" >&2
    exit 1
  fi
done
build/static-unpacked/bin/talvorin --json >build/static.json
.ci/same-machine.py build/linux.json build/static.json lf logical_cpus mem_gb cpu
.ci/old-debian-check.sh build/static-unpacked/bin build/deb build/linux.json

cmake --workflow --preset windows-package
top="talvorin-${version}-windows-x86_64/"
expect_listing "$zip" "$(
  echo "${top}talvorin.exe"
  echo "${top}talvorin-launch.exe"
  echo "${top}README.txt"
  echo "${top}LICENSE.txt"
  echo "${top}talvorin.html"
  for d in $docs; do [ "$d" = README ] || echo "${top}docs/$d.html"; done
  echo "${top}docs/fleet-report-60.png"
  echo "${top}docs/fleet-report-500.png"
  echo "${top}talvorin-report.py"
  for m in src/report_tool/talvorin_report/*.py; do echo "${top}talvorin_report/${m##*/}"; done
)"
# The README is plain text for Windows: CR LF line ends, lines of at most 80
# columns, and every file it names is in the zip; the other documents are web
# pages whose links all work in the unpacked zip.
python3 - "$zip" "$top" "$version" <<'PY'
import posixpath, re, sys, zipfile
path, top, version = sys.argv[1:]
archive = zipfile.ZipFile(path)
text = archive.read(top + "README.txt").decode("utf-8")
lines = text.split("\r\n")
problems = []
if lines[-1] != "" or "\n" in "".join(lines):
    problems.append("README.txt does not end every line in CR LF")
problems += [f"README.txt line {n} has {len(l)} columns: {l}"
             for n, l in enumerate(lines, 1) if len(l) > 80]
# Names it mentions, except the page an example tells --html to write.
named = set(re.findall(r"(?<!--html )(?<![\w\\-])(?:[\w-]+\\)*[\w-]+\.(?:txt|exe|html|png|py)\b",
                       text))
problems += [f"README.txt names {name}, which the zip lacks" for name in sorted(named)
             if top + name.replace("\\", "/") not in archive.namelist()]
# Every link and picture of the web pages that is not on the web is in the
# zip, with the heading that it points at.
names = archive.namelist()
for page in [n for n in names if n.endswith(".html")]:
    body = archive.read(page).decode("utf-8")
    for target in re.findall(r'(?:href|src)="([^"]+)"', body):
        if re.match(r"[a-z]+:|#", target):
            continue
        file, _, anchor = target.partition("#")
        path = posixpath.normpath(posixpath.join(posixpath.dirname(page), file))
        if path not in names:
            problems.append(f"{page} links to {target}, which the zip lacks")
        elif anchor and f'id="{anchor}"' not in archive.read(path).decode("utf-8"):
            problems.append(f"{page} links to {target}, a heading {file} lacks")
# Explorer's Details tab shows each program's version resource.
for program in ("talvorin.exe", "talvorin-launch.exe"):
    wanted = "ProductVersion\0" + version + "\0"
    if wanted.encode("utf-16-le") not in archive.read(top + program):
        problems.append(f"{program} has no version resource of {version}")
if problems:
    sys.exit("\n".join(problems))
PY

# ARM64: a .deb and a tarball from one static cross build. qemu-user runs the
# packaged program; its facts must be this machine's, and the library that
# went into it may hold no fused multiply-add, which keeps the kernels'
# checksums those of x86-64 (the arm64 test preset checks them in
# .ci/cross-check.sh).
cmake --workflow --preset arm64-package
arm64_top="talvorin-${version}-linux-arm64/"
expect_listing "$arm64_deb" "$(
  linux_files /usr/ "$deb_licence"
  echo /usr/share/lintian/overrides/talvorin
)"
# The static programs' statically-linked-binary is overridden, with the
# reason, in the package; nothing else may remain.
lintian --fail-on error,warning --display-info "$arm64_deb"
expect_listing "$arm64_tgz" "$(linux_files "$arm64_top" LICENSE)"
if [ "$(dpkg-deb -f "$arm64_deb" Architecture)" != arm64 ]; then
  echo "$arm64_deb is not for arm64" >&2
  exit 1
fi
rm -rf build/arm64-unpacked && mkdir build/arm64-unpacked
tar -xzf "$arm64_tgz" -C build/arm64-unpacked --strip-components=1
readelf -d build/arm64-unpacked/bin/talvorin | grep -q '^There is no dynamic section in this file\.$'
qemu-aarch64 build/arm64-unpacked/bin/talvorin --json >build/arm64-package.json
.ci/same-machine.py build/linux.json build/arm64-package.json lf logical_cpus mem_gb
.ci/no-fused-multiply-add.sh build/arm64-package/src/*/libtalvorin_*.a

echo "packages checked: $(basename "$deb") $(basename "$solve_deb") $(basename "$tgz")" \
  "$(basename "$zip")" \
  "$(basename "$arm64_deb") $(basename "$arm64_tgz")"
