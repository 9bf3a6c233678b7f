#!/usr/bin/env bash
# Runs the README's live median example as printed, with a finite
# `tail -n +1 FILE` in place of `tail -n +1 -f FILE`, on a file of readings
# that holds lines which are not one integer (a blank line, n/a, a decimal,
# two numbers, padding), and compares its answers with the medians of the
# last 100 integers worked out here with sort. The manual page's copy of the
# example must be the README's, line for line.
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

[ "$failed" = 0 ] && echo "live_median_example_test: the example skips what is not one integer and prints the medians"
exit "$failed"
