#!/usr/bin/env bash
# Configures and builds rankset at the smallest and at the largest capacity
# that the configuration accepts here, and checks that each runs: the
# singular texts and the node reuse of a store of one value, the example at
# the largest capacity, and for both the static memory the configuration
# states against the built binary's. Also checks that the configuration
# refuses the values just past the edges, each with a message naming the
# limit. Usage:
#   capacity_edges_test.sh SOURCE_DIR GENERATOR CXX LARGEST SCRATCH [MEMORY_MIB]
# where MEMORY_MIB is the build's RANKSET_MEMORY_MIB, if it sets one.
set -euo pipefail
source=$1 generator=$2 cxx=$3 largest=$4 scratch=$5 memory_mib=${6:-}

rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "capacity_edges_test: $*" >&2; failed=1; }

# Configures a tree of rankset alone at capacity $2 into $1; the output is
# left in $1.log.
configure() {
  cmake -S "$source" -B "$1" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DRANKSET_BUILD_BENCH=OFF -DRANKSET_MEMORY_MIB="$memory_mib" \
    -DRANKSET_CAPACITY="$2" >"$1.log" 2>&1
}

# The configuration's messages in $1.log with CMake's line wrapping undone.
messages() { tr -s ' \n' '  ' <"$1.log"; }

# Builds rankset at capacity $1 into $scratch/c$1, or fails the test.
build() {
  local dir=$scratch/c$1
  configure "$dir" "$1" || { cat "$dir.log" >&2; fail "capacity $1: the configuration fails"; return 1; }
  cmake --build "$dir" --target rankset -j 4 >"$dir.build.log" 2>&1 ||
    { tail -n 30 "$dir.build.log" >&2; fail "capacity $1: the build fails"; return 1; }
}

# The static bytes that the configuration of $1 states must cover the
# binary's data and bss, with less than 1 MiB to spare.
check_static_memory() {
  local dir=$scratch/c$1 stated actual
  stated=$(messages "$dir" | sed -n 's/.*rankset: capacity [0-9]*: [0-9.]* MiB (\([0-9]*\) bytes) of static memory.*/\1/p')
  actual=$(size "$dir/rankset" | awk 'NR == 2 { printf "%.0f\n", $2 + $3 }')
  [ -n "$stated" ] || { fail "capacity $1: the configuration states no static memory"; return 0; }
  [ "$stated" -ge "$actual" ] && [ $((stated - actual)) -lt 1048576 ] ||
    fail "capacity $1: the configuration states $stated bytes of static memory, the binary has $actual"
}

# Runs $1/rankset on the text $2; checks the answers $3 (without the last
# line feed, which the command substitution drops), the standard error
# $4 and the exit status $5. The texts are data, never a printf format.
check_run() {
  local bin=$1/rankset out err status=0
  out=$(printf '%s' "$2" | "$bin" 2>"$scratch/err") || status=$?
  err=$(cat "$scratch/err")
  [ "$out" = "$3" ] || fail "$bin: answers '$out', not '$3'"
  [ "$err" = "$4" ] || fail "$bin: standard error '$err', not '$4'"
  [ "$status" = "$5" ] || fail "$bin: exit status $status, not $5"
}

# Refused values, each with its message, from one configured tree.
refusals=$scratch/refusals
configure "$refusals" 1 || { cat "$refusals.log" >&2; fail "capacity 1: the configuration fails"; }
past=(0 1073741823 99999999999 12x -5)
[ "$largest" -ge 1073741822 ] || past+=($((largest + 1)))
for capacity in "${past[@]}"; do
  if configure "$refusals" "$capacity"; then
    fail "capacity $capacity: the configuration accepts it"
  elif [ "$capacity" = $((largest + 1)) ]; then
    messages "$refusals" | grep -q "The largest capacity for [0-9]* MiB is $largest;" ||
      fail "capacity $capacity: the refusal does not name the largest capacity $largest: $(cat "$refusals.log")"
  else
    messages "$refusals" | grep -q "RANKSET_CAPACITY is '$capacity': it must be a whole number from 1 to 1073741822" ||
      fail "capacity $capacity: the refusal does not state the range: $(cat "$refusals.log")"
  fi
done

# One value: refused past it, then its nodes serve the next insert.
if build 1; then
  check_static_memory 1
  check_run "$scratch/c1" $'3\n1 5\n1 6\n3 9\n' '' \
    'rankset: store full in operation 2: at most 1 value can be stored at once' 1
  check_run "$scratch/c1" $'6\n1 7\n4 1\n2 7\n1 8\n4 1\n3 9\n' $'7\n8\n2' '' 0
  "$scratch/c1/rankset" --help | grep -q "^At most 1 value can be stored at once;" ||
    fail "capacity 1: --help does not say 'at most 1 value can be stored at once'"
  grep -q "^At most 1 value can be stored at once;" "$scratch/c1/rankset.1" ||
    fail "capacity 1: the manual page does not say 'At most 1 value can be stored at once'"
fi

if build "$largest"; then
  check_static_memory "$largest"
  check_run "$scratch/c$largest" "$(cat "$source/examples/sample.txt")" $'2\n30\n10\n30' '' 0
  "$scratch/c$largest/rankset" --help | grep -q "^At most $largest values can be stored at once;" ||
    fail "capacity $largest: --help does not say 'at most $largest values can be stored at once'"
fi

# The ceiling, for machines with the memory for it: it must link (with the
# medium code model on x86-64) even where it cannot run.
if [ "$largest" -lt 1073741822 ]; then
  memory_mib=54000
  if build 1073741822; then
    check_static_memory 1073741822
  fi
fi

[ "$failed" = 0 ] && echo "capacity_edges_test: capacities 1 and $largest build and run, 1073741822 links; 0, $largest + 1 and others are refused"
rm -rf "$scratch"/c*/CMakeFiles
exit "$failed"
