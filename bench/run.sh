#!/usr/bin/env bash
# Times rankset against its peers on the benchmark workloads.
#
#   bench/run.sh [--rankset PATH] [--bench-bin DIR] [--runs N] [--seed S] [--results DIR]
#                [--scale auto|yes|no]
#
# Defaults: --rankset build/release/rankset, --bench-bin build/release/bench
# (the generator, the peers and time_run), --runs 11, --seed 1,
# --results bench/results, all in this repository. Build first:
# cmake --preset release && cmake --build --preset release.
#
# 1. Generates every workload once, deterministically from the seed.
# 2. Runs every program once per workload and stops unless each peer's
#    output is byte-identical to rankset's (the floor peer, which keeps no
#    store, must print as many lines; the read peer prints nothing).
# 3. Times the programs interleaved, rankset and each peer in turn, --runs
#    rounds, each run with the workload on standard input and /dev/null as
#    standard output; wall time and peak RSS come from time_run.
# 4. Writes the medians to RESULTS/benchmarks.md and draws
#    RESULTS/ns_per_query.png with gnuplot: the marginal cost of a query,
#    (median time of the workload - median time of its inserts alone) /
#    queries, against the number of stored values.
#
# The default capacity's cost to small stores: the same rankset also runs
# with --capacity 100002, timed in the same rounds on every workload that
# fits in it; the results hold each workload's wall time and peak RSS
# against that run's.
#
# The scale workloads hold up to 5,500,000 values, which rankset at the
# default capacity stores. Where the rankset timed holds fewer by default,
# they run it with --capacity N for the capacity they need. --scale yes
# runs them, no skips them, and auto (the default) runs them only where the
# machine has the memory. Their rounds are at most 5.
#
# The multiset peer's rank and kth take linear time, so it is timed only on
# the small workload (1000 stored values), which is also its only point on
# the plot.
set -euo pipefail

me=run.sh
runs=11
# shellcheck source=bench/options.sh
source "$(dirname "$0")/options.sh"

require "$rankset" "$bin/workload" "$bin/time_run" "$bin/peer_pbds" "$bin/peer_btree" \
  "$bin/peer_multiset" "$bin/peer_fenwick" "$bin/peer_floor" "$bin/peer_read"
command -v gnuplot >/dev/null || { echo "run.sh: gnuplot is needed for the plot (apt-get install gnuplot-nox)" >&2; exit 1; }

# The commit the builds come from, as it stands when the run starts.
commit=$(source_commit)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/rankset-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$results"

# The capacity of the rankset timed when it is given none, as its --help
# states it.
default_capacity=$("$rankset" --help | sed -n 's/^ *(default: \([0-9]*\) values\{0,1\})$/\1/p')
[ -n "$default_capacity" ] || { echo "run.sh: $rankset --help states no capacity" >&2; exit 1; }

# The small-store comparison: the same rankset at this capacity.
small_capacity=100002

# The capacities the scale workloads need, and the memory they need, pool
# and peers, in KiB. rankset_args_at holds the arguments that give rankset
# each (none where the default holds it).
capacities=(1000000 10000000)
declare -A capacity_need=([1000000]=1000000 [10000000]=3000000)
available=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
declare -A rankset_args_at=()
for c in "${capacities[@]}"; do
  if [ "$scale" = no ] || { [ "$scale" = auto ] && [ "$available" -lt "${capacity_need[$c]}" ]; }; then
    echo "bench: skipping the workloads of $c values (--scale $scale, $((available / 1024)) MiB available)"
    continue
  fi
  if [ "$default_capacity" -ge "$c" ]; then
    rankset_args_at[$c]=
  else
    rankset_args_at[$c]="--capacity $c"
  fi
done

# Programs by label, and the arguments each runs with. rankset is always
# first: each round starts with it. The small label is rankset at the
# comparison's capacity.
small_label=capacity_$small_capacity
declare -A path=([rankset]=$rankset [$small_label]=$rankset [pbds]=$bin/peer_pbds [btree]=$bin/peer_btree
  [multiset]=$bin/peer_multiset [fenwick]=$bin/peer_fenwick [floor]=$bin/peer_floor
  [read]=$bin/peer_read)
declare -A args=([$small_label]="--capacity $small_capacity")
online=(rankset "$small_label" pbds btree fenwick floor read)

# Workloads: name, generator arguments, and the programs that run it.
# q10k is the queries workload with 10^4 stored values, a point of the
# plot; the *_inserts workloads are the inserts alone of the plot's
# workloads, whose times are subtracted to leave the cost of the queries.
declare -A gen=(
  [mixed]="mixed" [sorted]="sorted" [queries]="queries" [churn]="churn" [small]="small"
  [window_1k]="window --hold 1000" [window_50k]="window --hold 50000"
  [dynamic]="dynamic" [duplicates]="duplicates" [duplicates_50k]="dynamic --values 16"
  [blocks_1k]="blocks --hold 1000" [blocks_50k]="blocks --hold 50000"
  [q10k]="queries --inserts 10000 --ops 5010000"
  [small_inserts]="small --ops 1000"
  [q10k_inserts]="queries --inserts 10000 --ops 10000"
  [queries_inserts]="queries --ops 100000"
)
declare -A progs
declare -A rounds
for w in "${!gen[@]}"; do progs[$w]="${online[*]}"; rounds[$w]=$runs; done
progs[small]="${online[*]} multiset"
progs[small_inserts]="${online[*]} multiset"
table_order=(mixed sorted queries churn small window_1k window_50k dynamic duplicates
  duplicates_50k blocks_1k blocks_50k)
time_order=("${table_order[@]}" q10k small_inserts q10k_inserts queries_inserts)

# The workloads of 10^6 values and more, timed against the peers that scale.
scale_runs=$((runs < 5 ? runs : 5))
scale_progs="rankset pbds btree floor read"
add_scale() {  # name, capacity, generator arguments
  local w=$1 c=$2
  shift 2
  [ -n "${rankset_args_at[$c]+set}" ] || return 0
  gen[$w]="$*"
  progs[$w]=$scale_progs
  rounds[$w]=$scale_runs
  capacity_of[$w]=$c
  time_order+=("$w")
}
declare -A capacity_of=()
add_scale queries_1m 1000000 queries --inserts 1000000 --ops 6000000
add_scale queries_1m_inserts 1000000 queries --inserts 1000000 --ops 1000000
add_scale dynamic_500k 1000000 dynamic --hold 500000 --ops 1500000
add_scale dynamic_1m 10000000 dynamic --hold 1000000 --ops 3000000
add_scale dynamic_5m 10000000 dynamic --hold 5000000 --ops 6000000
for w in queries_1m dynamic_500k dynamic_1m dynamic_5m; do
  [ -n "${capacity_of[$w]:-}" ] && table_order+=("$w")
done

# The command that runs workload $1 with the program labelled $2, into the
# array `cmd`: the program's path and its arguments, rankset's with the
# capacity the workload needs.
command_for() {
  local words=${args[$2]:-}
  if [ "$2" = rankset ] && [ -n "${capacity_of[$1]:-}" ]; then words=${rankset_args_at[${capacity_of[$1]}]}; fi
  # shellcheck disable=SC2206  # the arguments are separate words
  cmd=("${path[$2]}" $words)
}

echo "bench: generating workloads (seed $seed)"
declare -A ops
for w in "${time_order[@]}"; do
  # shellcheck disable=SC2086  # the generator arguments are separate words
  "$bin/workload" ${gen[$w]} --seed "$seed" >"$tmp/$w.in"
  read -r "ops[$w]" <"$tmp/$w.in"
done

echo "bench: checking that every peer prints rankset's answers"
for w in "${time_order[@]}"; do
  command_for "$w" rankset
  "${cmd[@]}" <"$tmp/$w.in" >"$tmp/expected" || { echo "run.sh: rankset failed on $w" >&2; exit 1; }
  want=$(wc -l <"$tmp/expected")
  for p in ${progs[$w]}; do
    [ "$p" = rankset ] && continue
    command_for "$w" "$p"
    "${cmd[@]}" <"$tmp/$w.in" >"$tmp/got" || { echo "run.sh: $p failed on $w" >&2; exit 1; }
    if [ "$p" = read ]; then
      [ -s "$tmp/got" ] && { echo "run.sh: read printed something on $w" >&2; exit 1; }
    elif [ "$p" = floor ]; then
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
  echo "bench: timing $w (${rounds[$w]} rounds: ${progs[$w]})"
  for ((r = 1; r <= rounds[$w]; r++)); do
    for p in ${progs[$w]}; do
      command_for "$w" "$p"
      read -r wall rss status < <("$bin/time_run" "$tmp/$w.in" /dev/null "${cmd[@]}")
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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The table.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$(dirname "$rankset")/CMakeCache.txt" 2>/dev/null || true)
compiler_version=$({ [ -n "$compiler" ] && "$compiler" --version | head -1; } || echo unknown)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1)
md=$results/benchmarks.md
{
  echo "# rankset against its peers"
  echo
  echo "Made by \`bench/run.sh\` on $(date -u +%Y-%m-%d): $runs interleaved runs of each program per"
  echo "workload ($scale_runs for the workloads of 10^6 values and more), medians quoted; seed $seed."
  echo "rankset: \`${rankset#"$root"/}\` at commit $commit, built by $compiler_version."
  echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores."
  echo
  echo "Wall time covers the whole process, from fork to exit, with the workload"
  echo "on standard input from a file and standard output to /dev/null."
  echo "**rankset ÷ peer** is rankset's median wall time divided by the peer's:"
  echo "below 1 rankset is faster. The range is the fastest and the slowest run."
  echo "Peak RSS is the largest of the runs."
  echo "multiset is timed only on small: its rank and kth take linear time."
  echo "rankset holds $default_capacity values by default; $small_label is the same rankset"
  echo "run with \`--capacity $small_capacity\`, timed in the same rounds on the workloads that fit."
  for c in "${capacities[@]}"; do
    if [ -n "${rankset_args_at[$c]:-}" ]; then
      echo "The workloads that need a capacity of $c run rankset with \`${rankset_args_at[$c]}\`."
    fi
  done
  echo
  echo "## Ratios"
  echo
  echo "| workload | operations | rankset (ms) | ÷ pbds | ÷ btree | ÷ fenwick | ÷ floor | ÷ read | rankset peak RSS (MiB) |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for w in "${table_order[@]}"; do
    row="| $w | ${ops[$w]} | $(awk -v t="${med[$w.rankset]}" 'BEGIN { printf "%.1f", t / 1e6 }')"
    for p in pbds btree fenwick floor read; do
      if [ -n "${med[$w.$p]:-}" ]; then row+=" | $(ratio "${med[$w.rankset]}" "${med[$w.$p]}")"; else row+=" | -"; fi
    done
    row+=" | $(awk -v r="$(largest "$tmp/$w.rankset.rss")" 'BEGIN { printf "%.2f", r / 1024 }') |"
    echo "$row"
  done
  if [ -n "${med[queries_1m.rankset]:-}" ]; then
    q=$((ops[queries_1m] - ops[queries_1m_inserts]))
    phase() { awk -v a="${med[queries_1m.$1]}" -v b="${med[queries_1m_inserts.$1]}" 'BEGIN { print a - b }'; }
    echo
    echo "The query phase of queries_1m alone (the workload less its inserts, $q"
    echo "queries): rankset ÷ pbds $(ratio "$(phase rankset)" "$(phase pbds)"),"
    echo "÷ btree $(ratio "$(phase rankset)" "$(phase btree)")."
  fi
  echo
  echo "## The default capacity against capacity $small_capacity"
  echo
  echo "What a store of $default_capacity values costs the workloads that fit in one of"
  echo "$small_capacity: wall time (median of each, and the median of the round-by-round"
  echo "ratios) and peak RSS (the largest of the runs). The bounds: wall time within"
  echo "3%, peak RSS within 10% + 0.5 MiB."
  echo
  echo "| workload | default (ms) | $small_capacity (ms) | ÷ medians | ÷ by round | default peak RSS (MiB) | $small_capacity peak RSS (MiB) | within |"
  echo "|---|---:|---:|---:|---:|---:|---:|---|"
  for w in "${time_order[@]}"; do
    [ -n "${med[$w.$small_label]:-}" ] || continue
    paste "$tmp/$w.rankset.wall" "$tmp/$w.$small_label.wall" | awk '{ print $1 / $2 }' >"$tmp/$w.ratios"
    awk -v w="$w" -v a="${med[$w.rankset]}" -v b="${med[$w.$small_label]}" -v r="$(median "$tmp/$w.ratios")" \
      -v ra="$(largest "$tmp/$w.rankset.rss")" -v rb="$(largest "$tmp/$w.$small_label.rss")" 'BEGIN {
        ok = a / b <= 1.03 && ra <= rb * 1.1 + 512 ? "yes" : "no"
        printf "| %s | %.1f | %.1f | %.3f | %.3f | %.2f | %.2f | %s |\n", w, a / 1e6, b / 1e6, a / b, r, ra / 1024, rb / 1024, ok }'
  done
  echo
  echo "## Every program"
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
  echo "The queries workload with 10^3 (small), 10^4, 10^5 (queries) and, with the"
  echo "capacity build, 10^6 values inserted, then 5,000,000 queries: (median wall"
  echo "time - median wall time of the inserts alone) / 5,000,000. Plot:"
  echo "\`ns_per_query.png\`."
  echo
  echo "| stored values | rankset | pbds | btree | fenwick | floor | multiset |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
} >"$md"

# ns per query for the plot: one row per stored count, "-" where a program
# was not run; gnuplot skips those.
dat=$results/ns_per_query.dat
echo "# stored rankset pbds btree fenwick floor multiset" >"$dat"
points=("1000 small" "10000 q10k" "100000 queries")
[ -n "${med[queries_1m.rankset]:-}" ] && points+=("1000000 queries_1m")
for point in "${points[@]}"; do
  read -r stored w <<<"$point"
  row=$stored
  for p in rankset pbds btree fenwick floor multiset; do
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
set xtics ("10^3" 1000, "10^4" 10000, "10^5" 100000, "10^6" 1000000)
set xrange [700:1400000]
set logscale y
set yrange [10:6000]
set key outside right top
set grid xtics ytics mytics
plot "$dat" using 1:2 with linespoints lw 2 pt 7 title "rankset", \
     "" using 1:3 with linespoints lw 2 pt 5 title "pbds", \
     "" using 1:4 with linespoints lw 2 pt 3 title "btree", \
     "" using 1:5 with linespoints lw 2 pt 9 title "fenwick (offline)", \
     "" using 1:6 with linespoints lw 2 pt 13 title "floor (I/O only)", \
     "" using 1:7 with points pt 11 ps 2 title "multiset (small only)"
EOF

echo "bench: wrote $md and $results/ns_per_query.png"
cat "$md"
