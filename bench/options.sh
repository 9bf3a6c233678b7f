# shellcheck shell=bash disable=SC2034,SC2154  # variables are set and used by the sourcing script
# The command line that run.sh and balance.sh share; sourced by them, not
# run. Before sourcing, the script sets `me` (its name for messages) and
# `runs` (its default round count), and puts its usage in its opening
# comment, which --help prints. Afterwards rankset, bin, runs, seed,
# results and scale hold the options, paths made absolute, and `require`
# and `median` are defined.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rankset=$root/build/release/rankset
bin=$root/build/release/bench
seed=1
results=$root/bench/results
scale=auto

while [ $# -gt 0 ]; do
  if [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
  fi
  [ $# -ge 2 ] || { echo "$me: $1 needs a value" >&2; exit 2; }
  case $1 in
    --rankset) rankset=$2 ;;
    --bench-bin) bin=$2 ;;
    --runs) runs=$2 ;;
    --seed) seed=$2 ;;
    --results) results=$2 ;;
    --scale) scale=$2 ;;
    *)
      echo "$me: unknown argument $1 (see --help)" >&2
      exit 2
      ;;
  esac
  shift 2
done

absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
rankset=$(absolute "$rankset")
bin=$(absolute "$bin")
results=$(absolute "$results")
if ! [[ $scale =~ ^(auto|yes|no)$ ]]; then
  echo "$me: --scale must be auto, yes or no" >&2
  exit 2
fi
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "$me: --runs must be a positive number" >&2
  exit 2
fi

# Stops unless every named program exists.
require() {
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "$me: $tool is missing; build it first (cmake --build --preset release)" >&2; exit 1; }
  done
}

# The median of the numbers in a file, one a line.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The commit the results were made at, as the results files state it.
source_commit() { git -C "$root" describe --always --dirty 2>/dev/null || echo unknown; }
