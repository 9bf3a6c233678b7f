#!/usr/bin/env bash
# Agreement check for the benchmark programs, at tiny sizes, timing nothing:
# every program must print exactly rankset's answers on every workload, and
# the floor peer, which keeps no store, exactly as many answer lines. The
# peers read and print with rankset's own streams, so a fault there would be
# shared; the reference filter among the programs has streams of its own.
#
#   smoke.sh CAPACITY WORKLOAD_TOOL RANKSET PROGRAM...
set -euo pipefail

limit=$1 workload=$2 rankset=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cap() { echo $(( $1 < limit ? $1 : limit )); }
hold() { local h=$(( limit * 9 / 10 )); h=$(( h < 1 ? 1 : h )); echo $(( $1 < h ? $1 : h )); }

# name and sizes of each case; stored values stay within the build's
# capacity (a held count may wander 10% above --hold). The larger stores
# take the btree peer through one, two and three levels of inner nodes,
# splitting on the way up and merging on the way down.
cases=(
  "mixed --ops 3000 --inserts $(cap 300)"
  "mixed --ops 30000 --inserts $(cap 6000)"
  "sorted --ops 2000 --inserts $(cap 200)"
  "queries --ops 3000 --inserts $(cap 300)"
  "queries --ops 12000 --inserts $(cap 6000)"
  "small --ops 2000 --inserts $(cap 10)"
  "churn --ops 3000 --inserts $(cap 300) --hold 20"
  "window --ops 3000 --hold $(hold 40)"
  "dynamic --ops 4000 --hold $(hold 200)"
  "dynamic --ops 8000 --hold $(hold 3000) --values 16"
  "duplicates --ops 3000 --inserts $(cap 300)"
  "blocks --ops 3000 --hold $(hold 30)"
  "edges --ops 5000 --inserts $(cap 300)"
)

failures=0 checks=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for c in "${cases[@]}"; do
  for seed in 1 2 3; do
    label="$c --seed $seed"
    # shellcheck disable=SC2086  # the case's words are separate arguments
    "$workload" $c --seed "$seed" >"$tmp/in"
    # shellcheck disable=SC2086
    "$workload" $c --seed "$seed" >"$tmp/again"
    checks=$((checks + 1))
    cmp -s "$tmp/in" "$tmp/again" || fail "$label: the generator's output differs between two runs"
    if ! "$rankset" <"$tmp/in" >"$tmp/expected"; then
      fail "$label: rankset failed"
      continue
    fi
    want=$(wc -l <"$tmp/expected")
    [ "$want" -gt 0 ] || fail "$label: rankset printed no answers"
    for prog in "$@"; do
      name=$(basename "$prog")
      checks=$((checks + 1))
      if ! "$prog" <"$tmp/in" >"$tmp/got"; then
        fail "$label: $name failed"
      elif [ "$name" = peer_floor ]; then
        got=$(wc -l <"$tmp/got")
        [ "$got" -eq "$want" ] || fail "$label: $name printed $got answer lines, rankset $want"
      elif ! cmp -s "$tmp/expected" "$tmp/got"; then
        fail "$label: $name disagrees with rankset: $(cmp "$tmp/expected" "$tmp/got" 2>&1 | head -1)"
      fi
    done
  done
done

echo "bench smoke: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
