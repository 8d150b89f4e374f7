#!/usr/bin/env bash
# Installs the Debian packages that one kind of build needs and this machine
# lacks, then exits 0 so that the build can follow with &&:
#   tools/install-deps.sh test             GoogleTest, nlohmann-json, CLP and GLPK (libraries and
#                                          commands) for talvorin-solve, and Python with pytest,
#                                          matplotlib, SciPy and Chromium, and Prometheus' promtool,
#                                          for talvorin-report's tests
#   tools/install-deps.sh package          what CPack needs for the .deb and .tar.gz
#   tools/install-deps.sh windows-package  MinGW-w64, a manual-page renderer and Python's
#                                          markdown, for the .zip
#   tools/install-deps.sh arm64-package    the ARM64 cross compiler, for the ARM64 .deb and
#                                          .tar.gz, with qemu-user and lintian to check them
#   tools/install-deps.sh fleet            Slurm, munge, sshd, Ansible, jq and Prometheus, for the
#                                          fleet recipes and the health kit
#   tools/install-deps.sh ci               everything .ci/run uses
# It runs apt-get through sudo when not run as root. Without apt-get it installs
# nothing: it names the packages and fails, so the build does not start. When
# another apt or dpkg holds the package manager's locks, as a fresh cloud
# machine's boot-time updates do, it waits for them, up to
# TALVORIN_APT_LOCK_WAIT seconds (default 900), then fails saying so.
set -euo pipefail

base=(cmake ninja-build g++)
# COIN-OR CLP, found through pkg-config, and GLPK, for talvorin-solve and its .deb.
clp=(coinor-libclp-dev libglpk-dev pkgconf zlib1g-dev)
# The clp command and glpsol, which talvorin-solve's wrappers and tests run.
solver_commands=(coinor-clp glpk-utils)
# A one-machine Slurm cluster, an ssh server and Ansible, for .ci/fleet-check.sh;
# Prometheus' promtool and node_exporter, and curl, for .ci/fleet-health-check.sh.
fleet=(slurm-wlm munge openssh-server openssh-client ansible-core jq python3
       prometheus prometheus-node-exporter curl)
case "${1:-}" in
  test) packages=("${base[@]}" "${clp[@]}" "${solver_commands[@]}" libgtest-dev nlohmann-json3-dev
                  python3 python3-pytest python3-matplotlib python3-scipy chromium prometheus) ;;
  package) packages=("${base[@]}" "${clp[@]}" dpkg-dev file) ;;
  windows-package) packages=("${base[@]}" g++-mingw-w64-x86-64-posix mandoc python3-markdown) ;;
  arm64-package) packages=("${base[@]}" g++-aarch64-linux-gnu qemu-user lintian) ;;
  ci) packages=("${base[@]}" "${clp[@]}" "${solver_commands[@]}" libgtest-dev nlohmann-json3-dev dpkg-dev file python3 mandoc groff-base
                python3-pytest python3-matplotlib python3-scipy chromium pyflakes3 mypy
                # The default clang's runtime libraries, libFuzzer's among them.
                clang clang-format libclang-rt-dev googletest libbenchmark-dev
                g++-mingw-w64-x86-64-posix wine qemu-user g++-aarch64-linux-gnu locales
                lintian debootstrap python3-markdown shellcheck "${fleet[@]}") ;;
  fleet) packages=("${base[@]}" "${fleet[@]}") ;;
  *)
    echo "usage: $0 test|package|windows-package|arm64-package|fleet|ci" >&2
    exit 2
    ;;
esac

if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: no apt-get here; install these with your package manager (Debian names:" \
       "libgtest-dev is GoogleTest, nlohmann-json3-dev is nlohmann-json), then run the build" \
       "command alone: ${packages[*]}" >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: these packages are missing and installing them needs root (no sudo here):" \
         "${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

lock_wait=${TALVORIN_APT_LOCK_WAIT:-900}
if ! [[ $lock_wait =~ ^[0-9]+$ ]]; then
  echo "install-deps: TALVORIN_APT_LOCK_WAIT must be a number of seconds, not '$lock_wait'" >&2
  exit 2
fi
wait_until=$((SECONDS + lock_wait))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# Runs apt-get with its arguments, again every 10 s while it fails only because
# another process holds one of its locks. apt-get waits for the dpkg locks
# itself (DPkg::Lock::Timeout) but not for the package lists' or the
# downloads' lock, so its message is what tells a busy package manager from a
# real failure; the C locale keeps that message in English. Its errors are
# shown as they come and kept for that test.
apt_get() {
  local said_waiting='' status remaining
  while true; do
    remaining=$((wait_until - SECONDS))
    [ "$remaining" -gt 0 ] || remaining=0
    status=0
    # stdout goes on through 3; stderr through tee, which is done when the pipe is.
    { "${as_root[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout="$remaining" "$@" 2>&1 1>&3 3>&- |
        tee "$errors" >&2; } 3>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    grep -q -e 'Could not get lock' -e 'Unable to lock' -e 'Unable to acquire the dpkg' \
      "$errors" || return "$status"
    if [ "$SECONDS" -ge "$wait_until" ]; then
      echo "install-deps: the package manager was still busy after ${lock_wait} s; run this" \
           "again once the other apt or dpkg is done, or set TALVORIN_APT_LOCK_WAIT to wait" \
           "longer" >&2
      return "$status"
    fi
    if [ -z "$said_waiting" ]; then
      echo "install-deps: another apt or dpkg (often the machine's boot-time updates) holds the" \
           "package manager's lock; waiting for it, up to ${lock_wait} s in all" >&2
      said_waiting=yes
    fi
    sleep 10
  done
}

echo "install-deps: installing ${missing[*]}" >&2
apt_get update -q
apt_get install -y -q "${missing[@]}"
