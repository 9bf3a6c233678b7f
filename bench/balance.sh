#!/usr/bin/env bash
# Shows what the balance step buys: the sorted workload (100000 ascending
# inserts, then 900000 random queries) through rankset and through
# rankset_unbalanced, the same program built with keeps_balance false so that
# it never rotates. Ascending inserts then build a chain 100000 links deep,
# so the unbalanced run takes minutes; it is run once, rankset --runs times.
#
#   bench/balance.sh [--rankset PATH] [--bench-bin DIR] [--runs N] [--seed S] [--results DIR]
#
# Defaults as for run.sh. Checks that both print the same answers, measures
# both trees' heights with tree_shape and tree_shape_unbalanced, and writes
# RESULTS/balance.md.
set -euo pipefail

me=balance.sh
runs=5
# shellcheck source=bench/options.sh
source "$(dirname "$0")/options.sh"
require "$rankset" "$bin/workload" "$bin/time_run" "$bin/rankset_unbalanced" "$bin/tree_shape" \
  "$bin/tree_shape_unbalanced"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rankset-balance.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$results"

"$bin/workload" sorted --seed "$seed" >"$tmp/sorted.in"
read -r ops <"$tmp/sorted.in"

# The unbalanced build's inserts recurse once per level of the chain, far
# deeper than a balanced tree ever goes; give its stack room.
deep() { (ulimit -s 1048576 2>/dev/null || true; "$@"); }

echo "balance: tree heights"
read -r _ balanced_height _ stored _ balanced_nodes < <("$bin/tree_shape" <"$tmp/sorted.in")
read -r _ unbalanced_height _ _ _ unbalanced_nodes < <(deep "$bin/tree_shape_unbalanced" <"$tmp/sorted.in")

echo "balance: rankset, $runs runs"
for ((r = 1; r <= runs; r++)); do
  read -r wall _ status < <("$bin/time_run" "$tmp/sorted.in" "$tmp/expected" "$rankset")
  [ "$status" = 0 ] || { echo "balance.sh: rankset exited with $status" >&2; exit 1; }
  echo "$wall" >>"$tmp/balanced.wall"
done
echo "balance: rankset_unbalanced, once (this takes minutes)"
read -r unbalanced_wall _ status < <(deep "$bin/time_run" "$tmp/sorted.in" "$tmp/got" "$bin/rankset_unbalanced")
[ "$status" = 0 ] || { echo "balance.sh: rankset_unbalanced exited with $status" >&2; exit 1; }
cmp -s "$tmp/expected" "$tmp/got" || { echo "balance.sh: the unbalanced build's answers differ" >&2; exit 1; }

balanced_wall=$(median "$tmp/balanced.wall")
commit=$(source_commit)
md=$results/balance.md
{
  echo "# What the balance step buys"
  echo
  echo "Made by \`bench/balance.sh\` on $(date -u +%Y-%m-%d) at commit $commit: the sorted workload"
  echo "(seed $seed, $ops operations: $stored ascending inserts, then random queries,"
  echo "ops 3 to 6) through rankset and through the same sources built with"
  echo "keeps_balance false (the unbalanced variant), which never rotates. Both print the same answers."
  echo "Height is the number of links on the longest root-to-leaf path."
  echo
  echo "| build | runs | wall (s) | ns per operation | tree height | pool nodes |"
  echo "|---|---:|---:|---:|---:|---:|"
  awk -v t="$balanced_wall" -v n="$ops" -v r="$runs" -v h="$balanced_height" -v p="$balanced_nodes" \
    'BEGIN { printf "| balanced (rankset) | %d, median | %.3f | %.1f | %d | %d |\n", r, t / 1e9, t / n, h, p }'
  awk -v t="$unbalanced_wall" -v n="$ops" -v h="$unbalanced_height" -v p="$unbalanced_nodes" \
    'BEGIN { printf "| unbalanced | 1 | %.3f | %.1f | %d | %d |\n", t / 1e9, t / n, h, p }'
  echo
  awk -v a="$unbalanced_wall" -v b="$balanced_wall" 'BEGIN { printf "The unbalanced build takes %.0f times as long.\n", a / b }'
} >"$md"
echo "balance: wrote $md"
cat "$md"
