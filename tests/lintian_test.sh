#!/usr/bin/env bash
# Runs lintian, Debian's package checker, on the .debs that the package
# test built (which decides which there must be), and fails on any error or
# warning it reports on any of them; its informational notes are shown but
# pass. Usage: lintian_test.sh PACKAGE_SCRATCH
set -euo pipefail
scratch=$1

command -v lintian >/dev/null || { echo "lintian_test: skipped: lintian is not installed (apt-get install lintian)"; exit 77; }
debs=("$scratch"/*.deb)
[ -f "${debs[0]}" ] || { echo "lintian_test: skipped: the package test made no .deb in $scratch"; exit 77; }
names="${debs[*]##*/}"

# Status 1 means tags at the levels --fail-on names; anything else but 0
# means lintian itself failed.
status=0
report=$(lintian --fail-on error,warning --display-info --pedantic "${debs[@]}" 2>&1) || status=$?
[ -z "$report" ] || echo "$report"
if [ "$status" = 1 ] || grep -Eq '^[EW]: ' <<<"$report"; then
  echo "lintian_test: lintian reports errors or warnings on: $names" >&2
  exit 1
elif [ "$status" != 0 ]; then
  echo "lintian_test: lintian failed with status $status" >&2
  exit 1
fi
echo "lintian_test: lintian reports no error and no warning on: $names"
