#!/bin/sh
# Runs a Windows program under Wine, headless, in a throw-away prefix:
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is created on first use; concurrent callers wait for it.
set -eu

prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers want a display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/.booted" ]; then
    # The registry reaches the disk only when the server of the boot has ended.
    wineboot -i >"$prefix.log" 2>&1 9>&- || true
    wineserver -w 9>&-
    if [ ! -f "$prefix/system.reg" ]; then
      echo "wine-run.sh: could not create the Wine prefix $prefix" >&2
      cat "$prefix.log" >&2
      exit 1
    fi
    touch "$prefix/.booted"
  fi
  # One Wine session serves every program started within a minute of the last.
  # It is started here, away from the caller's pipes: a session that the program
  # itself starts holds them open for seconds after the program has ended.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"

exec wine "$@"
