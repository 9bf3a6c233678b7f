#!/usr/bin/env bash
# Runs the end-to-end cases against the Windows build under Wine: the same
# GoogleTest binary and case tables as the native run, with the program
# started through Wine and every line feed it writes expected as carriage
# return plus line feed, as text mode does. They include the co-process
# client of --no-count --unbuffered and the non-blocking pipes. First it
# checks that rankset.exe is linked statically (no MinGW runtime DLL).
#
# Wine gets a prefix of its own in the scratch folder, initialised without a
# display or any input, so this runs the same for a developer and for CI.
# Exits 77 (skipped) only when Wine itself cannot start.
# Usage: wine_test.sh END_TO_END_TESTS RANKSET_EXE SCRATCH
set -euo pipefail
e2e=$1 exe=$2 scratch=$3

skip() { echo "wine_test: skipped: $*"; exit 77; }
die() { echo "wine_test: $*" >&2; exit 1; }

[ -f "$exe" ] || die "$exe not found; build it with: cmake --preset windows && cmake --build --preset windows"
case "$e2e$exe$scratch" in *"'"*) die "paths with a single quote are not supported" ;; esac

if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
  runtime=$(printf '%s\n' "$dlls" | grep -i '^lib' || true)
  [ -z "$runtime" ] || die "rankset.exe is not static: it needs $(echo $runtime)"
  echo "wine_test: rankset.exe imports only $(echo $dlls)"
fi

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null; then
    wine=$(command -v "$candidate")
    break
  fi
done
[ -n "$wine" ] || skip "Wine is not installed (Debian: apt-get install wine64)"
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || [ ! -x "$(dirname "$wine")/wineserver" ] || wineserver=$(dirname "$wine")/wineserver
[ -n "$wineserver" ] || skip "Wine has no wineserver next to $wine"

export WINEPREFIX="$scratch/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_server() { "$wineserver" -k 2>/dev/null || true; }
trap stop_server EXIT

# A prefix is made once and reused; the marker is written only after a
# complete initialisation, so an interrupted one starts over.
if [ ! -f "$WINEPREFIX/.rankset-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$scratch"
  echo "wine_test: initialising a Wine prefix in $WINEPREFIX"
  timeout 300 "$wine" wineboot --init </dev/null >"$scratch/wineboot.log" 2>&1 ||
    skip "Wine cannot initialise a prefix: $(tail -3 "$scratch/wineboot.log")"
  timeout 120 "$wineserver" -w || true
  touch "$WINEPREFIX/.rankset-ready"
fi

# One server for the whole run: left to itself it quits a few seconds after
# its last program ends, and a program that starts just then loses its
# connection ("wine client error: recvmsg").
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p || skip "Wine cannot start its server"

# The first program also starts Wine's own services, which keep its standard
# streams open for as long as the server runs: hence a file, not a pipe.
timeout 120 "$wine" cmd.exe /c echo ready </dev/null >"$scratch/probe.log" 2>&1 || true
probe=$(tr -d '\r' <"$scratch/probe.log")
[ "$probe" = ready ] || skip "Wine cannot start a program: ${probe:-no output}"

echo "wine_test: running the end-to-end cases with $wine $exe"
export RANKSET_TEST_COMMAND="'$wine' '$exe'" RANKSET_TEST_WINDOWS=1
status=0
"$e2e" 2>&1 | tee "$scratch/e2e.log" || status=$?
[ "$status" -eq 0 ] && exit 0

# On a loaded machine Wine itself now and then fails to start a program:
# the case sees exit 1, no output and no message, within milliseconds. The
# cases that failed run once more, alone; one that fails again fails the
# test, so a fault of rankset.exe, which fails every time, still does.
failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$scratch/e2e.log" | grep -v '^[0-9]' | sort -u | paste -sd: -)
[ -n "$failed" ] || die "the end-to-end cases failed (exit $status) without naming a failed case"
echo "wine_test: running the failed cases once more: $failed"
"$e2e" --gtest_filter="$failed" || die "the cases failed again under Wine: $failed"
echo "wine_test: the cases passed when run again: $failed"
