#!/usr/bin/env bash
# What -u (answers before each read that could wait) costs when the input is
# all there: rankset with and without -u on the mixed and queries workloads,
# read from a file and from a pipe that cat fills, answers to /dev/null.
#
#   bench/unbuffered.sh [--rankset PATH] [--bench-bin DIR] [--runs N] [--seed S] [--results DIR]
#
# Defaults as for run.sh. Checks that both modes print the same answers,
# then times the four ways in turn, --runs rounds, each run started by
# time_run through /bin/sh so that the pipe's cat is timed in both modes
# alike, and writes the medians to RESULTS/unbuffered.md.
set -euo pipefail

me=unbuffered.sh
runs=11
# shellcheck source=bench/options.sh
source "$(dirname "$0")/options.sh"
require "$rankset" "$bin/workload" "$bin/time_run"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rankset-unbuffered.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$results"

workloads=(mixed queries)
# Label, shell command; $1 is the workload file, $2 the program.
declare -A command=(
  [file]='exec "$2" <"$1"'
  [file_u]='exec "$2" -u <"$1"'
  [pipe]='cat "$1" | "$2"'
  [pipe_u]='cat "$1" | "$2" -u'
)
ways=(file file_u pipe pipe_u)

declare -A ops
for w in "${workloads[@]}"; do
  "$bin/workload" "$w" --seed "$seed" >"$tmp/$w.in"
  read -r "ops[$w]" <"$tmp/$w.in"
  "$rankset" <"$tmp/$w.in" >"$tmp/expected"
  for way in "${ways[@]}"; do
    sh -c "${command[$way]}" sh "$tmp/$w.in" "$rankset" >"$tmp/got"
    cmp -s "$tmp/expected" "$tmp/got" || { echo "$me: $way prints other answers on $w" >&2; exit 1; }
  done
done

for w in "${workloads[@]}"; do
  echo "unbuffered: timing $w ($runs rounds)"
  for ((r = 1; r <= runs; r++)); do
    for way in "${ways[@]}"; do
      read -r wall _ status < <("$bin/time_run" /dev/null /dev/null /bin/sh -c "${command[$way]}" sh \
        "$tmp/$w.in" "$rankset")
      [ "$status" = 0 ] || { echo "$me: $way exited with $status on $w" >&2; exit 1; }
      echo "$wall" >>"$tmp/$w.$way.wall"
    done
  done
done

commit=$(source_commit)
md=$results/unbuffered.md
{
  echo "# What -u costs on input that is all there"
  echo
  echo "Made by \`bench/unbuffered.sh\` on $(date -u +%Y-%m-%d) at commit $commit: $runs rounds,"
  echo "seed $seed, answers to /dev/null. Wall time from fork to exit of the shell that"
  echo "starts rankset (and, for a pipe, the cat that fills it); median of the rounds."
  echo
  echo "| workload | operations | input | without -u (ms) | with -u (ms) | -u ÷ without |"
  echo "|---|---:|---|---:|---:|---:|"
  for w in "${workloads[@]}"; do
    for input in file pipe; do
      plain=$(median "$tmp/$w.$input.wall")
      live=$(median "$tmp/$w.${input}_u.wall")
      awk -v w="$w" -v n="${ops[$w]}" -v i="$input" -v a="$plain" -v b="$live" \
        'BEGIN { printf "| %s | %d | %s | %.1f | %.1f | %.3f |\n", w, n, i, a / 1e6, b / 1e6, b / a }'
    done
  done
} >"$md"
echo "unbuffered: wrote $md"
cat "$md"
