#!/usr/bin/env bash
# Runs the README's live median example as printed, with a finite
# `tail -n +1 FILE` in place of `tail -n +1 -f FILE`, on a file of readings
# that holds lines which are not one integer (a blank line, n/a, a decimal,
# two numbers, padding), and compares its answers with the medians of the
# last 100 integers worked out here with sort. The manual page's copy of the
# example must be the README's, line for line.
# Then runs the README's other examples, each code block that starts with a
# "$ " prompt, in a copy of examples/, and checks that they print what the
# README shows; again with lines that are not one integer put among the
# numbers of examples/values.txt, which every example that reads numbers
# with awk must skip. Every example of the manual page must be one of the
# README's, with the same output.
# Usage: live_median_example_test.sh README PAGE RANKSET_DIR SCRATCH
set -euo pipefail
readme=$1 page=$2 rankset_dir=$(cd "$3" && pwd) scratch=$4

command -v mawk >/dev/null || { echo "live_median_example_test: skipped: mawk is not installed (apt-get install mawk)"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "live_median_example_test: $*" >&2; failed=1; }

# The README's code block after the paragraph that starts "Live, the median".
command=$(awk '/^Live, the median/ { found = 1 } found && /^```/ { if (inside) exit; inside = 1; next }
               inside { print }' "$readme")
[ -n "$command" ] || { echo "live_median_example_test: no live median example in $readme" >&2; exit 1; }
# The manual page's, with its font changes and escapes undone and the prompt
# dropped.
man_command=$(awk '/^Live, the median/ { found = 1 } found && /^\.EX/ { inside = 1; next }
                   inside && /^\.EE/ { exit } inside { print }' "$page" |
              sed -e 's/\\f[BIPR]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/^\$ //')
strip() { sed 's/^[[:blank:]]*//'; }
[ "$(strip <<<"$command")" = "$(strip <<<"$man_command")" ] ||
  fail "the manual page's example differs from the README's:"$'\n'"$man_command"$'\n'"README:"$'\n'"$command"

live='tail -n +1 -f readings.log'
[ "$(grep -cF -- "$live" <<<"$command")" = 1 ] || fail "the example does not read with '$live' once"
finite=${command/"$live"/tail -n +1 readings.log}

# 240 readings, values of both signs and of every width, spread over more
# than two windows; between them, lines that must be skipped. A padded
# integer is still one integer.
values=()
{
  for i in $(seq 1 240); do
    v=$(( (i * 7919 % 1009 - 504) * (i % 7 == 0 ? 4000000 : 1) ))
    values+=("$v")
    case $((i % 17)) in
      0) echo ;;
      3) echo "n/a" ;;
      5) echo "3.5" ;;
      8) echo "12 13" ;;
      11) echo "12abc" ;;
      13) echo "-" ;;
    esac
    if [ $((i % 23)) = 0 ]; then printf '  %s\t\n' "$v"; else echo "$v"; fi
  done
} >"$scratch/readings.log"

# The lower median of the last 100 values (of all of them while fewer),
# after each value.
for ((n = 1; n <= ${#values[@]}; n++)); do
  from=$((n > 100 ? n - 100 : 0))
  window=("${values[@]:from:n - from}")
  printf '%s\n' "${window[@]}" | sort -n | sed -n "$(( (${#window[@]} + 1) / 2 ))p"
done >"$scratch/expected"

status=0
(cd "$scratch" && PATH=$rankset_dir:$PATH sh -c "$finite" >out 2>err) || status=$?
[ "$status" = 0 ] || fail "the example exits with status $status"
[ ! -s "$scratch/err" ] || fail "the example writes to standard error: $(cat "$scratch/err")"
if ! cmp -s "$scratch/out" "$scratch/expected"; then
  fail "the medians differ from the expected ones (< printed, > expected):"$'\n'"$(diff "$scratch/out" "$scratch/expected" | head -n 20)"
fi

# The README's examples with a prompt: for block k, example-k.sh holds its
# commands as printed (a line that ends in "|" or "\\" goes on in the next),
# and example-k.out the lines of output it shows.
source_dir=$(cd "$(dirname "$readme")" && pwd)
mkdir "$scratch/blocks"
awk -v dir="$scratch/blocks" '
  /^```/ {
    if (inside) { inside = 0; if (sh != "") { close(sh); close(out) } }
    else { inside = 1; first = 1; sh = "" }
    next
  }
  inside && first {
    first = 0
    if ($0 !~ /^\$ /) next
    k++; sh = dir "/example-" k ".sh"; out = dir "/example-" k ".out"; printf "" >out
  }
  inside && sh != "" {
    if (sub(/^\$ /, "") || going_on) { print >sh; going_on = /[|\\]$/ } else print >out
  }' "$readme"
examples=("$scratch"/blocks/example-*.sh)
[ "${#examples[@]}" -ge 4 ] && [ -f "${examples[0]}" ] ||
  fail "the README shows ${#examples[@]} examples with a prompt, fewer than 4"

# Runs every example in a fresh copy of examples/ in folder $1.
run_examples() {
  local where=$1 what=$2 sh status
  for sh in "${examples[@]}"; do
    rm -rf "$where"
    mkdir -p "$where"
    cp -R "$source_dir/examples" "$where/examples"
    [ -z "${3:-}" ] || cp "$3" "$where/examples/values.txt"
    status=0
    (cd "$where" && PATH=$rankset_dir:$PATH sh "$sh" >"$where.out" 2>"$where.err") || status=$?
    [ "$status" = 0 ] || fail "$what: the example $(head -n 1 "$sh") exits with status $status"
    [ ! -s "$where.err" ] || fail "$what: the example $(head -n 1 "$sh") writes to standard error: $(cat "$where.err")"
    cmp -s "$where.out" "${sh%.sh}.out" ||
      fail "$what: the example $(head -n 1 "$sh") prints"$'\n'"$(cat "$where.out")"$'\n'"where the README shows"$'\n'"$(cat "${sh%.sh}.out")"
  done
}
run_examples "$scratch/run" "as printed"
# The numbers of examples/values.txt among lines that are not one integer.
awk '{ print; if (NR % 3 == 1) print ""; if (NR % 3 == 2) print "n/a"; if (NR % 4 == 0) print "12 13"
       if (NR % 4 == 1) print "3.5"; if (NR % 5 == 0) print "-" }' "$source_dir/examples/values.txt" >"$scratch/values-and-more.txt"
run_examples "$scratch/run-among-other-lines" "with lines that are not one integer" "$scratch/values-and-more.txt"
filter='NF == 1 && $1 ~ /^-?[0-9]+$/'
for sh in "${examples[@]}"; do
  if grep -q 'awk' "$sh" && ! grep -qF -- "$filter" "$sh"; then
    fail "the example $(head -n 1 "$sh") reads numbers with awk without skipping lines that are not one integer ($filter)"
  fi
done

# Each code block as one text to compare: "command: " and a command, its
# lines joined (a "\\" at the end of one dropped) with every run of blanks
# as one, or "output: " and a line it prints. In the README a block that
# starts with a prompt holds commands and output; any other, one command.
# In the manual page the commands are the bold lines, each "$ " starting
# one; its font changes and escapes are undone.
readme_blocks=$(awk '
  function flush() { if (cmd != "") { gsub(/[ \t]+/, " ", cmd); sub(/^ /, "", cmd); sub(/ $/, "", cmd); text = text "command: " cmd "\n" }; cmd = "" }
  function add(line) { if (cmd ~ /\\$/) sub(/\\$/, "", cmd); cmd = cmd " " line }
  /^```/ {
    if (inside) { flush(); print text "end"; inside = 0 } else { inside = 1; first = 1; text = "" }
    next
  }
  inside && first { first = 0; prompt = /^\$ / }
  inside && !prompt { add($0); next }
  inside && /^\$ / { flush(); sub(/^\$ /, ""); add($0); going_on = /[|\\]$/; next }
  inside && going_on { add($0); going_on = /[|\\]$/; next }
  inside { flush(); text = text "output: " $0 "\n" }' "$readme")
man_blocks=$(awk '
  function flush() { if (cmd != "") { gsub(/[ \t]+/, " ", cmd); sub(/^ /, "", cmd); sub(/ $/, "", cmd); text = text "command: " cmd "\n" }; cmd = "" }
  function add(line) { if (cmd ~ /\\$/) sub(/\\$/, "", cmd); cmd = cmd " " line }
  /^\.EX/ { inside = 1; text = ""; next }
  /^\.EE/ { flush(); print text "end"; inside = 0; next }
  !inside { next }
  { bold = /\\fB/; gsub(/\\f[BIPR]/, ""); gsub(/\\-/, "-"); gsub(/\\e/, "\\") }
  bold && /^\$ / { flush(); sub(/^\$ /, ""); add($0); next }
  bold { add($0); next }
  { flush(); text = text "output: " $0 "\n" }' "$page")
[ -n "$man_blocks" ] || fail "no examples in $page"
# One block a line, for comparing whole blocks.
one_a_line() { awk '/^end$/ { print block; block = ""; next } { block = block $0 "\037" }'; }
readme_lines=$(one_a_line <<<"$readme_blocks")
while IFS= read -r block; do
  grep -qxF -- "$block" <<<"$readme_lines" ||
    fail "the manual page's example is none of the README's:"$'\n'"$(tr '\037' '\n' <<<"$block")"
done < <(one_a_line <<<"$man_blocks")

[ "$failed" = 0 ] && echo "live_median_example_test: the examples print what the README shows, skip what is not one integer, and the manual page's are the README's"
exit "$failed"
