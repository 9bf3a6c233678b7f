#!/usr/bin/env bash
# Times rankset::multiset's calls against the peers' stores with
# library_bench, a fresh process for each store, size and round.
#
#   bench/library.sh [--bench-bin DIR] [--runs N] [--seed S] [--cpu N]
#                    [--sizes "N ..."] [--queries Q] [--updates U] [--out FILE]
#
# Defaults: --bench-bin build/release/bench in this repository, --runs 11,
# --seed 1, --cpu the last processor this shell may run on, --sizes
# "100000 1000000", --queries 1000000, --updates 200000, the tables to
# standard output. Build first: cmake --preset release && cmake --build
# --preset release.
#
# Each round runs library_bench once per size for each store in turn
# (rankset, then each peer), pinned to the one processor with taskset
# where there is one. rankset's process times the batches too, over the
# same keys on the same tree: the single calls first in odd rounds, the
# batch first in even ones. Every store's checksum for an op must be the
# same in every round and the same as rankset's, or the script stops
# before printing anything: stores that answer differently are not timing
# the same work.
#
# It prints, in Markdown, the median ns per call of every store and op
# with the fastest and slowest round, rankset's median divided by each
# peer's and the median of the rounds' ratios, and each batch against the
# same calls one at a time (the ratio of the medians and the median of the
# rounds' ratios).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release/bench
runs=11
seed=1
cpu=
sizes="100000 1000000"
queries=1000000
updates=200000
out=

while [ $# -gt 0 ]; do
  if [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
  fi
  [ $# -ge 2 ] || { echo "library.sh: $1 needs a value" >&2; exit 2; }
  case $1 in
    --bench-bin) bin=$2 ;;
    --runs) runs=$2 ;;
    --seed) seed=$2 ;;
    --cpu) cpu=$2 ;;
    --sizes) sizes=$2 ;;
    --queries) queries=$2 ;;
    --updates) updates=$2 ;;
    --out) out=$2 ;;
    *)
      echo "library.sh: unknown argument $1 (see --help)" >&2
      exit 2
      ;;
  esac
  shift 2
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "library.sh: --runs must be a positive number" >&2; exit 2; }
bench=$bin/library_bench
[ -x "$bench" ] || { echo "library.sh: $bench is missing; build it first (cmake --build --preset release)" >&2; exit 1; }

# The processor to pin to: the last one this shell may run on.
pin=()
if command -v taskset >/dev/null; then
  if [ -z "$cpu" ]; then
    cpu=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
  fi
  pin=(taskset -c "$cpu")
else
  echo "library.sh: no taskset; the runs are not pinned" >&2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rankset-library.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The stores this build has, rankset first, as its agreement check runs them.
stores="rankset $("$bench" --store pbds --size 1 --queries 0 --updates 0 >/dev/null 2>&1 && echo pbds) btree multiset"

# library_bench prints: size, store, op, calls, ns per call, checksum.
raw=$tmp/raw
for ((r = 1; r <= runs; r++)); do
  echo "library.sh: round $r of $runs" >&2
  order=
  [ $((r % 2)) -eq 0 ] && order=--batch-first
  for n in $sizes; do
    for s in $stores; do
      # shellcheck disable=SC2086  # order is one word or none
      "${pin[@]}" "$bench" --store "$s" --size "$n" --queries "$queries" --updates "$updates" --seed "$seed" $order \
        | sed "s/^/$r /" >>"$raw" || { echo "library.sh: $s failed at size $n in round $r" >&2; exit 1; }
    done
  done
done

# Every line's checksum against rankset's single calls' for the same size
# and op in the first round.
awk 'NR == FNR { if ($1 == 1 && $3 == "rankset") want[$2 " " $4] = $7; next }
  !(($2 " " $4) in want) { print "library.sh: rankset timed no " $4 " at size " $2 > "/dev/stderr"; bad = 1; next }
  $7 != want[$2 " " $4] {
    print "library.sh: " $3 " " $4 " at size " $2 " in round " $1 ": checksum " $7 ", rankset " want[$2 " " $4] > "/dev/stderr"
    bad = 1
  }
  END { exit bad }' "$raw" "$raw" || { echo "library.sh: the stores disagree; no timings printed" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The ns of store $2, op $3 at size $1, one a line in round order.
times() { awk -v n="$1" -v s="$2" -v o="$3" '$2 == n && $3 == s && $4 == o { print $6 }' "$raw"; }
declare -A med lo hi
for n in $sizes; do
  while read -r s o; do
    med[$n.$s.$o]=$(times "$n" "$s" "$o" | median)
    lo[$n.$s.$o]=$(times "$n" "$s" "$o" | sort -g | head -1)
    hi[$n.$s.$o]=$(times "$n" "$s" "$o" | sort -g | tail -1)
  done < <(awk -v n="$n" '$2 == n { print $3, $4 }' "$raw" | sort -u)
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cell() { if [ -n "${med[$1]:-}" ]; then printf '%.1f' "${med[$1]}"; else printf -- '-'; fi; }

peers=${stores#rankset }
ops="build insert erase_one rank kth predecessor successor count"
batch_ops="rank kth predecessor successor count"
cpu_name=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1)
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$bin/../CMakeCache.txt" 2>/dev/null || true)
compiler_version=$({ [ -n "$compiler" ] && "$compiler" --version | head -1; } || echo unknown)
{
  echo "Made by \`bench/library.sh\` on $(date -u +%Y-%m-%d): $runs rounds, each store a fresh"
  echo "process per size and round${pin[*]:+, pinned to processor $cpu}; seed $seed, $queries queries per op,"
  echo "$updates inserts and as many erase_one. Medians of ns per call. Commit"
  echo "$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), $compiler_version, ${cpu_name:-unknown CPU}, $(nproc) cores."
  for n in $sizes; do
    echo
    echo "### Single calls, $n stored values"
    echo
    header="| op | rankset"
    rule="|---|---:"
    for p in $peers; do header+=" | $p"; rule+="|---:"; done
    for p in $peers; do header+=" | ÷ $p"; rule+="|---:"; done
    echo "$header |"
    echo "$rule|"
    for o in $ops; do
      row="| $o | $(cell "$n.rankset.$o")"
      for p in $peers; do row+=" | $(cell "$n.$p.$o")"; done
      for p in $peers; do
        if [ -n "${med[$n.$p.$o]:-}" ]; then row+=" | $(ratio "${med[$n.rankset.$o]}" "${med[$n.$p.$o]}")"; else row+=" | -"; fi
      done
      echo "$row |"
    done
  done
  echo
  echo "### rankset ÷ peer, the median of the rounds' ratios"
  echo
  echo "Each round times every store in turn, so a round's ratio compares runs made"
  echo "minutes apart at most, as a check on the ratios of the medians above."
  echo
  header="| stored values | op"
  rule="|---:|---"
  for p in $peers; do header+=" | ÷ $p"; rule+="|---:"; done
  echo "$header |"
  echo "$rule|"
  for n in $sizes; do
    for o in $ops; do
      row="| $n | $o"
      for p in $peers; do
        if [ -n "${med[$n.$p.$o]:-}" ]; then
          row+=" | $(paste <(times "$n" rankset "$o") <(times "$n" "$p" "$o") | awk '{ print $1 / $2 }' | median | xargs printf '%.2f')"
        else
          row+=" | -"
        fi
      done
      echo "$row |"
    done
  done
  echo
  echo "### Batches against the same calls one at a time"
  echo
  echo "| stored values | op | one at a time (ns) | batch (ns) | batch ÷ one at a time | ÷ by round |"
  echo "|---:|---|---:|---:|---:|---:|"
  for n in $sizes; do
    for o in $batch_ops; do
      by_round=$(paste <(times "$n" rankset "$o") <(times "$n" rankset_batch "$o") | awk '{ print $2 / $1 }' | median)
      printf '| %s | %s | %.1f | %.1f | %s | %.2f |\n' "$n" "$o" "${med[$n.rankset.$o]}" "${med[$n.rankset_batch.$o]}" \
        "$(ratio "${med[$n.rankset_batch.$o]}" "${med[$n.rankset.$o]}")" "$by_round"
    done
  done
  echo
  echo "### Every store and op: median and range (ns per call)"
  echo
  echo "| stored values | store | op | median | fastest–slowest |"
  echo "|---:|---|---|---:|---:|"
  for n in $sizes; do
    for s in rankset rankset_batch $peers; do
      for o in $ops; do
        [ -n "${med[$n.$s.$o]:-}" ] || continue
        printf '| %s | %s | %s | %.1f | %.1f–%.1f |\n' "$n" "$s" "$o" "${med[$n.$s.$o]}" "${lo[$n.$s.$o]}" "${hi[$n.$s.$o]}"
      done
    done
  done
} >"$tmp/tables"
if [ -n "$out" ]; then cp "$tmp/tables" "$out"; else cat "$tmp/tables"; fi
