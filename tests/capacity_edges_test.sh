#!/usr/bin/env bash
# The capacity at its edges. The smallest default, 1, must configure and
# build with the tests on, every target of that tree, its unit and
# differential tests must pass, and its rankset must run: the singular
# texts and the node reuse of a store of one value. The
# configuration must refuse the values past the edges, each with a message
# naming the range. And the program built here must run at the largest
# capacity, whose address space it reserves without touching it. Usage:
#   capacity_edges_test.sh SOURCE_DIR GENERATOR CXX RANKSET SCRATCH
set -euo pipefail
source=$1 generator=$2 cxx=$3 rankset=$4 scratch=$5

rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "capacity_edges_test: $*" >&2; failed=1; }

# Configures a tree at default capacity $2 into $1, with the tests on and
# the benchmarks off; the output is left in $1.log.
configure() {
  cmake -S "$source" -B "$1" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DRANKSET_BUILD_BENCH=OFF -DRANKSET_CAPACITY="$2" >"$1.log" 2>&1
}

# The configuration's messages in $1.log with CMake's line wrapping undone.
messages() { tr -s ' \n' '  ' <"$1.log"; }

# Runs the program $1 with the arguments $2 (words) on the text $3; checks
# the answers $4 (without the last line feed, which the command
# substitution drops), the standard error $5 and the exit status $6. The
# texts are data, never a printf format.
check_run() {
  local bin=$1 out err status=0
  # shellcheck disable=SC2086  # the arguments are separate words
  out=$(printf '%s' "$3" | "$bin" $2 2>"$scratch/err") || status=$?
  err=$(cat "$scratch/err")
  [ "$out" = "$4" ] || fail "$bin $2: answers '$out', not '$4'"
  [ "$err" = "$5" ] || fail "$bin $2: standard error '$err', not '$5'"
  [ "$status" = "$6" ] || fail "$bin $2: exit status $status, not $6"
}

# Refused values, each with its message, from one configured tree.
refusals=$scratch/refusals
for capacity in 0 1073741823 99999999999 12x -5; do
  if configure "$refusals" "$capacity"; then
    fail "capacity $capacity: the configuration accepts it"
  else
    messages "$refusals" | grep -q "RANKSET_CAPACITY is '$capacity': it must be a whole number from 1 to 1073741822" ||
      fail "capacity $capacity: the refusal does not state the range: $(cat "$refusals.log")"
  fi
done

# A default of one value: the whole tree builds, tests included, and its
# rankset refuses a second value, then serves the next insert with the
# nodes a remove freed.
one=$scratch/c1
if ! configure "$one" 1; then
  cat "$one.log" >&2
  fail "capacity 1: the configuration fails"
elif ! cmake --build "$one" -j 4 >"$one.build.log" 2>&1; then
  tail -n 30 "$one.build.log" >&2
  fail "capacity 1: the build fails"
else
  # The in-process tests reserve a store of their own capacity, whatever
  # the default.
  ctest --test-dir "$one" -L '^(unit|differential)$' -j 4 >"$one.test.log" 2>&1 ||
    { grep -E "Failed|\*\*\*" "$one.test.log" | head -n 30 >&2; fail "capacity 1: the unit or differential tests fail"; }
  check_run "$one/rankset" "" $'3\n1 5\n1 6\n3 9\n' '' \
    'rankset: store full in operation 2: at most 1 value can be stored at once' 1
  check_run "$one/rankset" "" $'6\n1 7\n4 1\n2 7\n1 8\n4 1\n3 9\n' $'7\n8\n2' '' 0
  "$one/rankset" --help | grep -q "^ *(default: 1 value)$" ||
    fail "capacity 1: --help does not give the default as '(default: 1 value)'"
  grep -q "and by default 1 value;" "$one/rankset.1" ||
    fail "capacity 1: the manual page does not say 'by default 1 value'"
fi

# The largest capacity: 52 GiB of address space, reserved without a claim
# on memory or swap, of which the example touches a few pages.
largest=1073741822
check_run "$rankset" "--capacity $largest" "$(cat "$source/examples/sample.txt")" $'2\n30\n10\n30' '' 0

[ "$failed" = 0 ] && echo "capacity_edges_test: a default of 1 builds with its tests and runs, $largest runs," \
  "0, $((largest + 1)) and others are refused"
rm -rf "$one/CMakeFiles" "$refusals"
exit "$failed"
