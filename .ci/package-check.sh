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

# What a package must hold, no more and no less: the files that a staged
# install of BUILD_DIR's COMPONENTS holds, each below TOP, as
# cmake/install.cmake and the packages' components make it.
staged_files() {
  local build_dir=$1 top=$2 stage=$PWD/$1/staged component
  shift 2
  rm -rf "$stage"
  for component in "$@"; do
    DESTDIR=$stage cmake --install "$build_dir" --prefix / --component "$component" >/dev/null
  done
  (cd "$stage" && find . -type f -o -type l) | sed "s|^\./|$top|" | LC_ALL=C sort
}
# Whether the files of ARCHIVE are EXPECTED.
expect_listing() {
  local archive=$1 expected=$2 actual
  actual=$(.ci/package-check.py listing "$archive")
  if [ "$actual" != "$expected" ]; then
    echo "$archive holds:" >&2
    echo "$actual" >&2
    echo "expected, as a staged install holds them:" >&2
    echo "$expected" >&2
    exit 1
  fi
}

# The .deb has Debian's copyright file and changelog (component deb) where
# the other packages have LICENSE (component licence).
deb_files=$(staged_files build/deb /usr/ Unspecified deb)
expect_listing "$deb" "$deb_files"
expect_listing "$tgz" "$(staged_files build/static "talvorin-${version}-linux-x86_64/" Unspecified licence)"
expect_listing "$solve_deb" "$(staged_files build/deb /usr/ solve solve-deb)"
# Installing talvorin must never bring in a solver library; talvorin-solve
# brings in CLP's.
if dpkg-deb -f "$deb" Depends | grep -q coinor; then
  echo "the talvorin .deb depends on a solver library: $(dpkg-deb -f "$deb" Depends)" >&2
  exit 1
fi
dpkg-deb -f "$solve_deb" Depends | grep -qw coinor-libclp1 ||
  { echo "the talvorin-solve .deb does not depend on coinor-libclp1" >&2; exit 1; }

# Debian's own checks: no error and no warning. The informational tags that
# remain are listed, with their reasons, in docs/building.md.
lintian --fail-on error,warning --display-info "$deb"
lintian --fail-on error,warning --display-info "$solve_deb"

trap 'dpkg -r talvorin >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"
for f in $deb_files; do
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
expect_listing "$zip" "$(staged_files build/windows "$top" Unspecified)"
.ci/package-check.py zip "$zip" "$top" "$version"

# ARM64: a .deb and a tarball from one static cross build. qemu-user runs the
# packaged program; its facts must be this machine's, and the library that
# went into it may hold no fused multiply-add, which keeps the kernels'
# checksums those of x86-64 (the arm64 test preset checks them in
# .ci/cross-check.sh).
cmake --workflow --preset arm64-package
arm64_top="talvorin-${version}-linux-arm64/"
expect_listing "$arm64_deb" "$(staged_files build/arm64-package /usr/ Unspecified deb)"
# The static programs' statically-linked-binary is overridden, with the
# reason, in the package; nothing else may remain.
lintian --fail-on error,warning --display-info "$arm64_deb"
expect_listing "$arm64_tgz" "$(staged_files build/arm64-package "$arm64_top" Unspecified licence)"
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
