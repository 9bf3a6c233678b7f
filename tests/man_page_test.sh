#!/usr/bin/env bash
# Renders the built manual page with man -l, as a user would read it, and
# fails on any roff warning, on a line too wide for an 80-column terminal, on
# a missing section, or on an operation row, a filter option, the version,
# the capacity, its static memory, the default capacity or one of the
# promises about the syntax, the options, the exit status and the
# diagnostics missing from the text.
# Usage: man_page_test.sh PAGE VERSION CAPACITY_TEXT STATIC_MEMORY_TEXT DEFAULT_CAPACITY
set -euo pipefail
page=$1 version=$2 limit=$3 static=$4 default=$5

command -v man >/dev/null || { echo "man_page_test: skipped: man is not installed (apt-get install man-db)"; exit 77; }

err=$(mktemp) text=$(mktemp)
trap 'rm -f "$err" "$text"' EXIT
LC_ALL=C MANWIDTH=80 man --warnings=all -l "$page" 2>"$err" >"$text"
failed=0
fail() { echo "man_page_test: $*" >&2; failed=1; }

[ ! -s "$err" ] || fail "warnings while rendering: $(cat "$err")"
wide=$(awk 'length($0) > 80' "$text")
[ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS EXAMPLES LIMITS "SEE ALSO"; do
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
# What the text promises beyond the table, as rendered without hyphenation,
# so that no word is split across lines.
flat=$(LC_ALL=C MANWIDTH=80 MANROFFOPT=-rHY=0 man -l "$page" 2>/dev/null | tr -s ' \n' '  ' | sed 's/\xe2\x80\x90 //g')
for phrase in "5-3 reads as 5 and 3, and 2-1 5 as 2, 1 and 5" "ends before the operation count" \
              "Each of these must be the only argument" "shell shows exit status 141" \
              "where SIGPIPE is ignored rankset exits with status 1" \
              "Values, operands, op codes and the operation count are signed 32-bit integers" \
              "-- End the options. rankset takes no operands" "So rankset --help -- is a usage error" \
              "so is rankset -- --help, where --help comes after the end of the options and is an extra operand" \
              "should end each one with a line feed (or any other separator)" \
              "a write error outranks an error in the input" \
              "lines that are not one integer, such as a blank line or \"n/a\", are skipped" \
              "operations is ignored, and rankset never waits for it" \
              "the rest is never read" \
              "At most $limit can be stored at once" "reserves $static when it starts" \
              "the default is $default." "uses its pages only as values are stored"; do
  grep -qF -- "$phrase" <<<"$flat" || fail "no '$phrase'"
done

[ "$failed" = 0 ] && echo "man_page_test: the manual page renders cleanly"
exit "$failed"
