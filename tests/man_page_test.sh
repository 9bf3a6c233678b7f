#!/usr/bin/env bash
# Renders the built manual page with man -l, as a user would read it, and
# fails on any roff warning, on a line too wide for an 80-column terminal, on
# a missing section, or on the synopsis, an operation row, an option, the
# version, the run's default capacity, the configured setting's own default
# or one of the promises about the FILE operands, the syntax, the options,
# the terminal, the input's offset, the memory, the exit status and the
# diagnostics missing from the text.
# Usage: man_page_test.sh PAGE VERSION CAPACITY_TEXT UNUSED DEFAULT_CAPACITY
# CAPACITY_TEXT is the build's default capacity with its unit ("16777216
# values") and DEFAULT_CAPACITY the default of the RANKSET_CAPACITY setting;
# the fourth argument, once the store's static memory, is not read.
set -euo pipefail
page=$1 version=$2 limit=$3 default=$5

command -v man >/dev/null || { echo "man_page_test: skipped: man is not installed (apt-get install man-db)"; exit 77; }

err=$(mktemp) text=$(mktemp)
trap 'rm -f "$err" "$text"' EXIT
LC_ALL=C MANWIDTH=80 man --warnings=all -l "$page" 2>"$err" >"$text"
failed=0
fail() { echo "man_page_test: $*" >&2; failed=1; }

[ ! -s "$err" ] || fail "warnings while rendering: $(cat "$err")"
wide=$(awk 'length($0) > 80' "$text")
[ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT DIAGNOSTICS EXAMPLES LIMITS "SEE ALSO"; do
  grep -qx "$section" "$text" || fail "no $section section"
done
# The operation table, one row per op code, as rendered.
for row in "1 x +insert x +none" "2 x +remove one copy of x +none" "3 x +rank of x +1 \+ the number" \
           "4 k +k-th smallest +the k-th smallest" "5 x +predecessor +the largest" "6 x +successor +the smallest"; do
  grep -Eq "^ +$row" "$text" || fail "no operation table row matching '$row'"
done
grep -Eq "^ +rankset \[option\]\.\.\. \[file\]\.\.\.\$" "$text" || fail "no synopsis 'rankset [option]... [file]...'"
# Every option, as OPTIONS renders it: a tag on its own line, or one short
# enough to share its line with the text.
for option in "-c, --capacity=N" "--no-count" "-u, --unbuffered" "--help" "--version"; do
  grep -Eq -- "^ +${option}( {1,}[A-Z].*)?\$" "$text" || fail "no option '$option' in OPTIONS"
done
# Justified lines may widen any blank between words.
grep -Eq "rankset +$version" "$text" || fail "version $version missing"
# What the text promises beyond the table, as rendered without hyphenation,
# so that no word is split across lines.
flat=$(LC_ALL=C MANWIDTH=80 MANROFFOPT=-rHY=0 man -l "$page" 2>/dev/null | tr -s ' \n' '  ' | sed 's/\xe2\x80\x90 //g')
for phrase in "5-3 reads as 5 and 3, and 2-1 5 as 2, 1 and 5" "ends before the operation count" \
              "A file of - stands for standard input, and with no file standard input is read alone" \
              "Every file is opened before anything is read" \
              "a number may run from the end of one file into the next" \
              "shell shows exit status 141" \
              "Where SIGPIPE is ignored, as a parent that ignores it leaves it for the programs it starts, the write fails instead, and rankset reports \"write error: Broken pipe\" and exits with status 1" \
              "Values, operands, op codes and the operation count are signed 32-bit integers" \
              "should end each one with a line feed (or any other separator)" \
              "When standard input or standard output is a terminal, rankset answers before each wait for input" \
              "a write error outranks an error in the input" \
              "lines that are not one integer, such as a blank line or \"n/a\", are skipped" \
              "operations is ignored, and rankset never waits for it" \
              "The rest of the input stays for whoever reads next" \
              "leaves its offset just past the last byte used" \
              "The Windows build leaves the offset where its last read left it" \
              "at most the rest of its 128 KiB block, is consumed" \
              "A long option may be shortened to any prefix that names it alone" \
              "short options may be grouped" "Options and files may come in any order" \
              "After --, every argument is a file" \
              "the first of --help, --version and a usage error is the one that acts" \
              "comes after the file's name" "counting from 1 over the whole stream" \
              "from 1 to 1073741822; the default is ${limit%% *}." "and by default $limit;" \
              "RANKSET_CAPACITY when configuring ($default unless set)" \
              "whose pages are used only as values are stored" \
              "--help, --version and usage errors reserve nothing" \
              "POSIXLY_CORRECT=1 rankset ops.txt -u reads the files ops.txt and -u" \
              "below 5932 KiB rankset does not start at all" \
              "the signal SIGXFSZ, which ends rankset with no message" \
              "reports \"write error: File too large\" and exits with status 1"; do
  grep -qF -- "$phrase" <<<"$flat" || fail "no '$phrase'"
done

[ "$failed" = 0 ] && echo "man_page_test: the manual page renders cleanly"
exit "$failed"
