#!/usr/bin/env bash
# Windows x86-64 under Wine and Linux ARM64 under qemu-user: build, run the unit
# tests, run the programs, and check that they see the same machine as the
# native Linux build of the tests (build/test/talvorin).
set -euo pipefail
cd "$(dirname "$0")/.."

wine_prefix="$PWD/build/windows-test/wineprefix"
trap 'WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true' EXIT

# This machine as the native build sees it. After the test workflow the build
# is a no-op; on a fresh clone only the program is built.
cmake --preset test >/dev/null
cmake --build --preset test --target talvorin
build/test/talvorin --json >build/linux.json

cmake --workflow --preset windows-test
cmake --workflow --preset windows
# Self-contained: it may need only DLLs that every Windows has (ADVAPI32 for the
# registry's processor name where there is no CPUID), and it must call the real
# Windows interfaces, not a stand-in.
imports=$(x86_64-w64-mingw32-objdump -p build/windows/talvorin.exe)
dlls=$(awk '/DLL Name:/ {print $3}' <<<"$imports" | sort | tr '\n' ' ')
if [ "$dlls" != "ADVAPI32.dll KERNEL32.dll msvcrt.dll " ]; then
  echo "build/windows/talvorin.exe needs these DLLs: $dlls" >&2
  exit 1
fi
for function in GetLogicalProcessorInformationEx GlobalMemoryStatusEx SetProcessInformation \
                QueryPerformanceCounter QueryPerformanceFrequency RegGetValueW; do
  if ! grep -qw "$function" <<<"$imports"; then
    echo "build/windows/talvorin.exe does not import $function" >&2
    exit 1
  fi
done
# The launcher adds the power, COM, WMI and window-station libraries that its
# sources need.
launcher_imports=$(x86_64-w64-mingw32-objdump -p build/windows/talvorin-launch.exe)
for function in PowerGetActiveScheme PowerReadFriendlyName PowerReadACValueIndex \
                GetSystemFirmwareTable GetConsoleProcessList GetConsoleWindow IsWindowVisible \
                GetProcessWindowStation GetUserObjectInformationW WriteConsoleW \
                CreateToolhelp32Snapshot Process32FirstW ReadConsoleInputW \
                CoInitializeEx CoCreateInstance CoSetProxyBlanket SysAllocString \
                VariantChangeType; do
  if ! grep -qw "$function" <<<"$launcher_imports"; then
    echo "build/windows/talvorin-launch.exe does not import $function" >&2
    exit 1
  fi
done
# Both programs carry the manifest that makes their arguments UTF-8.
for program in talvorin talvorin-launch; do
  resources=$(x86_64-w64-mingw32-windres -i "build/windows/$program.exe" -O rc)
  if ! grep -q '^1 24 /\* RT_MANIFEST \*/' <<<"$resources" ||
     ! grep -q 'activeCodePage xmlns=""http://schemas.microsoft.com/SMI/2019/WindowsSettings"">UTF-8<' <<<"$resources"; then
    echo "build/windows/$program.exe has no manifest with the UTF-8 active code page" >&2
    exit 1
  fi
done

cmake/wine-run.sh "$wine_prefix" build/windows/talvorin.exe --json >build/windows.json
# Windows writes standard output in text mode, so its line ends in CR LF.
.ci/same-machine.py build/linux.json build/windows.json crlf logical_cpus mem_gb cpu
# No standard input: the launcher must not wait for Enter.
cmake/wine-run.sh "$wine_prefix" build/windows/talvorin-launch.exe --json \
  </dev/null >build/windows-launch.json 2>build/windows-launch.err
cat build/windows-launch.err
.ci/same-machine.py build/linux.json build/windows-launch.json crlf logical_cpus mem_gb cpu

# A power plan name typed in a GBK locale, as on a Chinese-language Windows:
# Wine hands it over in the UTF-8 that the manifest asks for, so the balanced
# plan's warning fires.
localedef -i zh_CN -f GBK zh_CN.GBK
balanced_gbk=$(printf '\xc6\xbd\xba\xe2')
LC_ALL=zh_CN.GBK cmake/wine-run.sh "$wine_prefix" build/windows/talvorin.exe "--power=$balanced_gbk" \
  </dev/null >build/windows-gbk.txt
if ! grep -q '^Warn  : Balanced power plan' build/windows-gbk.txt; then
  echo "the GBK-typed balanced plan gave no warning:" >&2
  cat build/windows-gbk.txt >&2
  exit 1
fi

cmake --workflow --preset arm64
qemu-aarch64 -L /usr/aarch64-linux-gnu build/arm64/talvorin --json >build/arm64.json
# Without CPUID the name comes from /proc/cpuinfo, which qemu-user passes
# through from the host: it is the host's text, not an ARM64 processor's.
.ci/same-machine.py build/linux.json build/arm64.json lf logical_cpus mem_gb

# ARM64 compilers fuse multiplies and adds unless told not to; the kernels'
# checksums need every product rounded first, so the libraries may hold no fused
# instruction, scalar or vector.
.ci/no-fused-multiply-add.sh build/arm64/src/*/libtalvorin_*.a
