#!/usr/bin/env bash
# Times rankset against its peers on the standard workloads.
#
#   bench/run.sh [--rankset PATH] [--bench-bin DIR] [--runs N] [--seed S] [--results DIR]
#
# Defaults: --rankset build/release/rankset, --bench-bin build/release/bench
# (the generator, the peers and time_run), --runs 11, --seed 1,
# --results bench/results, all in this repository. Build first:
# cmake --preset release && cmake --build --preset release.
#
# 1. Generates every workload once, deterministically from the seed.
# 2. Runs every program once per workload and stops unless each peer's
#    output is byte-identical to rankset's (the floor peer, which keeps no
#    store, must print as many lines).
# 3. Times the programs interleaved, rankset and each peer in turn, --runs
#    rounds, each run with the workload on standard input and /dev/null as
#    standard output; wall time and peak RSS come from time_run.
# 4. Writes the medians to RESULTS/benchmarks.md and draws
#    RESULTS/ns_per_query.png with gnuplot: the marginal cost of a query,
#    (median time of the workload - median time of its inserts alone) /
#    queries, against the number of stored values.
#
# The multiset peer's rank and kth take linear time, so it is timed only on
# the small workload (1000 stored values), which is also its only point on
# the plot.
set -euo pipefail

me=run.sh
runs=11
# shellcheck source=bench/options.sh
source "$(dirname "$0")/options.sh"

require "$rankset" "$bin/workload" "$bin/time_run" "$bin/peer_pbds" "$bin/peer_multiset" \
  "$bin/peer_fenwick" "$bin/peer_floor"
command -v gnuplot >/dev/null || { echo "run.sh: gnuplot is needed for the plot (apt-get install gnuplot-nox)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rankset-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$results"

# Programs by label. rankset is always first: each round starts with it.
declare -A path=([rankset]=$rankset [pbds]=$bin/peer_pbds [multiset]=$bin/peer_multiset
  [fenwick]=$bin/peer_fenwick [floor]=$bin/peer_floor)
online=(rankset pbds fenwick floor)

# Workloads: name, generator arguments, and the programs that run it.
# q10k is the queries workload with 10^4 stored values, the plot's middle
# point; the *_inserts workloads are the inserts alone of the plot's three
# workloads, whose times are subtracted to leave the cost of the queries.
declare -A gen=(
  [mixed]="mixed" [sorted]="sorted" [queries]="queries" [churn]="churn" [small]="small"
  [q10k]="queries --inserts 10000 --ops 5010000"
  [small_inserts]="small --ops 1000"
  [q10k_inserts]="queries --inserts 10000 --ops 10000"
  [queries_inserts]="queries --ops 100000"
)
declare -A progs
for w in "${!gen[@]}"; do progs[$w]="${online[*]}"; done
progs[small]="${online[*]} multiset"
progs[small_inserts]="${online[*]} multiset"
table_order=(mixed sorted queries churn small)
time_order=(mixed sorted queries churn small q10k small_inserts q10k_inserts queries_inserts)

echo "bench: generating workloads (seed $seed)"
declare -A ops
for w in "${time_order[@]}"; do
  # shellcheck disable=SC2086  # the generator arguments are separate words
  "$bin/workload" ${gen[$w]} --seed "$seed" >"$tmp/$w.in"
  read -r "ops[$w]" <"$tmp/$w.in"
done

echo "bench: checking that every peer prints rankset's answers"
for w in "${time_order[@]}"; do
  "$rankset" <"$tmp/$w.in" >"$tmp/expected" || { echo "run.sh: rankset failed on $w" >&2; exit 1; }
  want=$(wc -l <"$tmp/expected")
  for p in ${progs[$w]}; do
    [ "$p" = rankset ] && continue
    "${path[$p]}" <"$tmp/$w.in" >"$tmp/got" || { echo "run.sh: $p failed on $w" >&2; exit 1; }
    if [ "$p" = floor ]; then
      got=$(wc -l <"$tmp/got")
      [ "$got" -eq "$want" ] || { echo "run.sh: floor printed $got lines on $w, rankset $want" >&2; exit 1; }
    elif ! cmp -s "$tmp/expected" "$tmp/got"; then
      echo "run.sh: $p disagrees with rankset on $w: $(cmp "$tmp/expected" "$tmp/got" 2>&1 | head -1)" >&2
      exit 1
    fi
  done
done
rm -f "$tmp/expected" "$tmp/got"

# time_run prints: wall nanoseconds, peak RSS in KiB, exit status.
for w in "${time_order[@]}"; do
  echo "bench: timing $w ($runs rounds: ${progs[$w]})"
  for ((r = 1; r <= runs; r++)); do
    for p in ${progs[$w]}; do
      read -r wall rss status < <("$bin/time_run" "$tmp/$w.in" /dev/null "${path[$p]}")
      [ "$status" = 0 ] || { echo "run.sh: $p exited with $status on $w" >&2; exit 1; }
      echo "$wall" >>"$tmp/$w.$p.wall"
      echo "$rss" >>"$tmp/$w.$p.rss"
    done
  done
done

largest() { sort -n "$1" | tail -1; }
smallest() { sort -n "$1" | head -1; }

declare -A med
for w in "${time_order[@]}"; do
  for p in ${progs[$w]}; do med[$w.$p]=$(median "$tmp/$w.$p.wall"); done
done

# The table.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$(dirname "$rankset")/CMakeCache.txt" 2>/dev/null || true)
compiler_version=$({ [ -n "$compiler" ] && "$compiler" --version | head -1; } || echo unknown)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1)
commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
md=$results/benchmarks.md
{
  echo "# rankset against its peers"
  echo
  echo "Made by \`bench/run.sh\` on $(date -u +%Y-%m-%d): $runs interleaved runs of each program per"
  echo "workload, medians quoted; seed $seed. rankset: \`${rankset#"$root"/}\` at commit $commit,"
  echo "built by $compiler_version. Machine: ${cpu:-unknown CPU}, $(nproc) cores."
  echo
  echo "Wall time covers the whole process, from fork to exit, with the workload"
  echo "on standard input from a file and standard output to /dev/null."
  echo "**rankset ÷ peer** is rankset's median wall time divided by the peer's:"
  echo "below 1 rankset is faster. The range is the fastest and the slowest run."
  echo "Peak RSS is the largest of the runs."
  echo "multiset is timed only on small: its rank and kth take linear time."
  echo
  echo "| workload | operations | program | wall (ms) | range (ms) | ns per operation | rankset ÷ peer | peak RSS (MiB) |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|"
  for w in "${table_order[@]}"; do
    for p in ${progs[$w]}; do
      awk -v w="$w" -v n="${ops[$w]}" -v p="$p" -v t="${med[$w.$p]}" -v base="${med[$w.rankset]}" \
        -v lo="$(smallest "$tmp/$w.$p.wall")" -v hi="$(largest "$tmp/$w.$p.wall")" \
        -v rss="$(largest "$tmp/$w.$p.rss")" 'BEGIN {
          printf "| %s | %d | %s | %.1f | %.0f–%.0f | %.1f | %.2f | %.2f |\n",
            w, n, p, t / 1e6, lo / 1e6, hi / 1e6, t / n, base / t, rss / 1024 }'
    done
  done
  echo
  echo "## ns per query against stored values"
  echo
  echo "The queries workload with 10^3 (small), 10^4 and 10^5 (queries) values"
  echo "inserted, then 5,000,000 queries: (median wall time - median wall time of"
  echo "the inserts alone) / 5,000,000. Plot: \`ns_per_query.png\`."
  echo
  echo "| stored values | rankset | pbds | fenwick | floor | multiset |"
  echo "|---:|---:|---:|---:|---:|---:|"
} >"$md"

# ns per query for the plot: one row per stored count, "-" where a program
# was not run; gnuplot skips those.
dat=$results/ns_per_query.dat
echo "# stored rankset pbds fenwick floor multiset" >"$dat"
for point in "1000 small" "10000 q10k" "100000 queries"; do
  read -r stored w <<<"$point"
  row=$stored
  for p in rankset pbds fenwick floor multiset; do
    if [ -n "${med[$w.$p]:-}" ]; then
      q=$((ops[$w] - ops[${w}_inserts]))
      row+=" $(awk -v a="${med[$w.$p]}" -v b="${med[${w}_inserts.$p]}" -v q="$q" 'BEGIN { printf "%.1f", (a - b) / q }')"
    else
      row+=" -"
    fi
  done
  echo "$row" >>"$dat"
  echo "| ${row// / | } |" >>"$md"
done

gnuplot <<EOF
set terminal pngcairo size 900,500 font ",11"
set output "$results/ns_per_query.png"
set datafile missing "-"
set title "rankset and its peers: cost of a query (5,000,000 random queries, ops 3 to 6)"
set xlabel "stored values"
set ylabel "ns per query"
set logscale x
set xtics ("10^3" 1000, "10^4" 10000, "10^5" 100000)
set xrange [700:140000]
set logscale y
set yrange [20:3000]
set key outside right top
set grid xtics ytics mytics
plot "$dat" using 1:2 with linespoints lw 2 pt 7 title "rankset", \
     "" using 1:3 with linespoints lw 2 pt 5 title "pbds", \
     "" using 1:4 with linespoints lw 2 pt 9 title "fenwick (offline)", \
     "" using 1:5 with linespoints lw 2 pt 13 title "floor (I/O only)", \
     "" using 1:6 with points pt 11 ps 2 title "multiset (small only)"
EOF

echo "bench: wrote $md and $results/ns_per_query.png"
cat "$md"
