#!/usr/bin/env bash
# Renders the built manual page with man -l, as a user would read it, and
# fails on any roff warning, on a line too wide for an 80-column terminal, on
# a missing section, or on an operation row, a filter option, the version or
# the capacity missing from the text. Usage: man_page_test.sh PAGE VERSION CAPACITY_TEXT
set -euo pipefail
page=$1 version=$2 limit=$3

command -v man >/dev/null || { echo "man_page_test: skipped: man is not installed (apt-get install man-db)"; exit 77; }

err=$(mktemp) text=$(mktemp)
trap 'rm -f "$err" "$text"' EXIT
LC_ALL=C MANWIDTH=80 man --warnings=all -l "$page" 2>"$err" >"$text"
failed=0
fail() { echo "man_page_test: $*" >&2; failed=1; }

[ ! -s "$err" ] || fail "warnings while rendering: $(cat "$err")"
wide=$(awk 'length($0) > 80' "$text")
[ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES LIMITS "SEE ALSO"; do
  grep -qx "$section" "$text" || fail "no $section section"
done
# The operation table, one row per op code, as rendered.
for row in "1 x +insert x +none" "2 x +remove one copy of x +none" "3 x +rank of x +1 \+ the number" \
           "4 k +k-th smallest +the k-th smallest" "5 x +predecessor +the largest" "6 x +successor +the smallest"; do
  grep -Eq "^ +$row" "$text" || fail "no operation table row matching '$row'"
done
# Both filter options, as OPTIONS renders them.
for option in "--no-count" "-u, --unbuffered"; do
  grep -Eq "^ +${option}\$" "$text" || fail "no option '$option' in OPTIONS"
done
# Justified lines may widen any blank between words.
grep -Eq "rankset +$version" "$text" || fail "version $version missing"
# "1 value" or "N values", with any blank widened.
grep -Eq "[Aa]t +most +${limit/ / +} +can +be +stored +at +once" "$text" || fail "capacity '$limit' missing"

[ "$failed" = 0 ] && echo "man_page_test: the manual page renders cleanly"
exit "$failed"
