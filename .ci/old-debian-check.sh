#!/usr/bin/env bash
# Runs the static programs on an older Linux: a minimal Debian 11 (bullseye,
# C library 2.31) made with debootstrap under build/, entered with chroot.
# The dynamic build must fail there, which shows that the check tests
# something. The static programs must see the machine that THIS_MACHINE_JSON,
# one line of talvorin --json from a native build, describes. Needs root and
# a mirror with bullseye; without either it fails unless the skip
# old-debian-check is allowed (.ci/skip-or-fail.sh).
# Usage: .ci/old-debian-check.sh STATIC_BIN_DIR DYNAMIC_BIN_DIR THIS_MACHINE_JSON
set -euo pipefail
cd "$(dirname "$0")/.."

static_dir=$1 dynamic_dir=$2 this_machine=$3
mirror=http://deb.debian.org/debian
root=build/bullseye-root

if [ "$(id -u)" -ne 0 ]; then
  .ci/skip-or-fail.sh old-debian-check "debootstrap and chroot need root"
  exit 0
fi
if ! python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=30)' \
     "$mirror/dists/bullseye/Release" 2>/dev/null; then
  .ci/skip-or-fail.sh old-debian-check "$mirror serves no bullseye"
  exit 0
fi
# A finished tree is kept in build/ for the next run; a broken one is remade.
if [ ! -x "$root/usr/bin/ldd" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase bullseye "$root" "$mirror" >build/debootstrap.log 2>&1 ||
    { tail -20 build/debootstrap.log >&2; exit 1; }
fi

trap 'umount "$root/sys" 2>/dev/null || true; umount "$root/proc" 2>/dev/null || true' EXIT
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mkdir -p "$root/opt/talvorin" "$root/opt/dynamic"
cp "$static_dir"/talvorin "$static_dir"/talvorin-launch "$root/opt/talvorin/"
cp "$dynamic_dir"/talvorin "$root/opt/dynamic/"

echo "old-debian-check: $(chroot "$root" ldd --version | head -1)"
if chroot "$root" /opt/dynamic/talvorin --json >/dev/null 2>build/bullseye-dynamic.err; then
  echo "old-debian-check: the dynamic build ran on bullseye, so the check proves nothing" >&2
  exit 1
fi
chroot "$root" /opt/talvorin/talvorin --json >build/bullseye.json
.ci/same-machine.py "$this_machine" build/bullseye.json lf logical_cpus mem_gb cpu
chroot "$root" /opt/talvorin/talvorin-launch --json >build/bullseye-launch.json
.ci/same-machine.py "$this_machine" build/bullseye-launch.json lf logical_cpus mem_gb cpu
echo "old-debian-check: the static programs run on Debian $(cat "$root/etc/debian_version")"
