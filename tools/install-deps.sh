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
# nothing: it names the packages and fails, so the build does not start.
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

echo "install-deps: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
