#!/usr/bin/env bash
# Configures rankset alone (no tests, no benchmarks) without a preset and
# checks the build type each configuration ends with and the flags that
# rankset's main.cpp gets: with no build type a single-configuration
# generator builds Release (optimised), a build type given on the command
# line (an empty one too) or in the environment, or already in the cache,
# stays, and a multi-configuration generator keeps all its configurations.
# Nothing is built. Usage: build_type_test.sh SOURCE_DIR CXX SCRATCH
set -euo pipefail
source=$1 cxx=$2 scratch=$3

if command -v make >/dev/null; then
  single="Unix Makefiles"
elif command -v ninja >/dev/null; then
  single=Ninja
else
  echo "build_type_test: skipped: neither make nor ninja is installed"
  exit 77
fi
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "build_type_test: $*" >&2; failed=1; }

# Configures the tree $1 with the generator $2 and the further arguments;
# the output is left in $1.log.
configure() {
  local dir=$1 generator=$2
  shift 2
  cmake -S "$source" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF \
    -DRANKSET_BUILD_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; fail "$dir: the configuration fails"; }
}

# The build type in the cache of $1, or "(none)" when it holds none.
cached_type() {
  sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt" | grep . || echo "(none)"
}

# The compile commands of driver/main.cpp in $1, one a line.
main_commands() {
  awk '/"command":/ { command = $0 } /"file":.*\/driver\/main\.cpp"/ { print command }' "$1/compile_commands.json"
}

# Checks that tree $1 ($2 says how it was configured) caches the build type
# $3 and compiles main.cpp with the flags $4 (an extended regular
# expression) and without those of $5.
expect() {
  local dir=$1 what=$2 type=$3 with=$4 without=$5 commands
  [ "$(cached_type "$dir")" = "$type" ] || fail "$what: build type '$(cached_type "$dir")', not '$type'"
  commands=$(main_commands "$dir")
  [ "$(wc -l <<<"$commands")" = 1 ] || fail "$what: main.cpp has $(wc -l <<<"$commands") compile commands, not one"
  grep -Eq -- "$with" <<<"$commands" || fail "$what: main.cpp is compiled without '$with': $commands"
  ! grep -Eq -- "$without" <<<"$commands" || fail "$what: main.cpp is compiled with '$without': $commands"
}

plain=$scratch/plain
configure "$plain" "$single"
expect "$plain" "no build type" Release " -O3 -DNDEBUG " " -g "
configure "$plain" "$single"
expect "$plain" "no build type, configured again" Release " -O3 -DNDEBUG " " -g "
configure "$plain" "$single" -DCMAKE_BUILD_TYPE=Debug
expect "$plain" "Debug given to the same tree" Debug " -g " " -O[0-9s]? "

configure "$scratch/empty" "$single" -DCMAKE_BUILD_TYPE=
expect "$scratch/empty" "an empty build type" "(none)" " -Wall " " -O[0-9s]? | -g "

CMAKE_BUILD_TYPE=RelWithDebInfo configure "$scratch/environment" "$single"
expect "$scratch/environment" "RelWithDebInfo from the environment" RelWithDebInfo " -O2 -g " " -O3 "

# Every configuration of a multi-configuration generator compiles with its
# own flags; none is chosen when configuring.
if command -v ninja >/dev/null; then
  multi=$scratch/multi
  configure "$multi" "Ninja Multi-Config"
  [ "$(cached_type "$multi")" = "(none)" ] || fail "Ninja Multi-Config: build type '$(cached_type "$multi")' in the cache"
  commands=$(main_commands "$multi")
  for flags in 'INTDIR=\\+"Debug\\+" .* -g ' 'INTDIR=\\+"Release\\+" .* -O3 -DNDEBUG ' \
               'INTDIR=\\+"RelWithDebInfo\\+" .* -O2 -g '; do
    grep -Eq -- "$flags" <<<"$commands" || fail "Ninja Multi-Config: no compile command of main.cpp matching '$flags'"
  done
else
  echo "build_type_test: ninja is not installed: the multi-configuration generator is not checked"
fi

[ "$failed" = 0 ] && echo "build_type_test: no build type builds Release; given ones and multi-config generators stay"
exit "$failed"
