#!/usr/bin/env bash
# The library as its users get it. Installs the build tree with
# `cmake --install` into temporary prefixes, whole and one component at a
# time, and checks every file's name and its component; configures and
# builds rankset once more with -DBUILD_SHARED_LIBS=ON (no tests, no
# benchmarks) and installs its library; then builds, in a temporary folder
# outside both trees, the consumers:
#   (a) examples/cmake_consumer, with find_package(rankset 0.3 REQUIRED),
#       over the install and over the shared library (run through its
#       RPATH), its output against the answers it must print;
#   (b) a project that adds rankset's source tree with add_subdirectory:
#       it must build nothing of rankset's but the library and install
#       nothing of rankset's;
#   (c) plain compiler commands with `pkg-config --cflags --libs rankset`
#       (and --static), and over the shared library with LD_LIBRARY_PATH;
# each running tests/consumer/store_checks.cpp, or printing its answers,
# and the header compiled with -Werror under g++ and clang++. Requests
# for other versions of the package (find_package(rankset VERSION)) are
# found or refused as a 0.x version's must be. The shared library's SONAME,
# links and exported symbols are checked too.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR CONFIG GENERATOR CXX LIBDIR LIBRARY_TYPE VERSION PYTHON_DIR JOBS
# CONFIG is the build's configuration, LIBRARY_TYPE the library target's
# (STATIC_LIBRARY or SHARED_LIBRARY), LIBDIR its CMAKE_INSTALL_LIBDIR and
# PYTHON_DIR the Python module's install folder. RANKSET_CONSUMER_CXXFLAGS
# and RANKSET_CONSUMER_LDFLAGS in the environment (the sanitizers' in their
# build) are given to every consumer and to the shared build, which link
# the build's code.
set -uo pipefail
source=$1 build=$2 config=$3 generator=$4 cxx=$5 libdir=$6 library_type=$7 version=$8 python_dir=$9 jobs=${10}
cxxflags=${RANKSET_CONSUMER_CXXFLAGS:-} ldflags=${RANKSET_CONSUMER_LDFLAGS:-}

command -v pkg-config >/dev/null || { echo "install_test: skipped: pkg-config is not installed"; exit 77; }

started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/rankset-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"
failed=0
fail() { echo "install_test: $*" >&2; failed=1; }

# run NAME COMMAND...: runs COMMAND with its output in logs/NAME; on
# failure prints that output and returns 1.
run() {
  local name=$1
  shift
  if ! "$@" >"$work/logs/$name" 2>&1; then
    echo "install_test: $name failed: $*" >&2
    tail -n 40 "$work/logs/$name" >&2
    return 1
  fi
}

warnings=(-Wall -Wextra -Wpedantic -Wshadow -Werror)
soversion=${version%.*}
config_lower=$(tr '[:upper:]' '[:lower:]' <<<"$config")
[ -n "$config_lower" ] || config_lower=noconfig

# The nested rankset build with the shared library, started first, as it
# takes the longest. It needs no GoogleTest.
shared_build() {
  cmake -S "$source" -B "$work/shared-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DRANKSET_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" &&
    cmake --build "$work/shared-build" -j "$jobs" &&
    cmake --install "$work/shared-build" --prefix "$work/shared" --component dev
}
shared_build >"$work/logs/shared-build" 2>&1 &
shared_pid=$!

# The files under prefix $1, one path a line from the prefix, sorted.
files_under() {
  [ -d "$1" ] || return 0
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# --- What the build tree installs, whole and by component

config_args=()
[ -z "$config" ] || config_args=(--config "$config")
for component in full program dev licence python Unspecified; do
  component_args=()
  [ "$component" = full ] || component_args=(--component "$component")
  run "install-$component" cmake --install "$build" "${config_args[@]}" --prefix "$work/$component" \
    "${component_args[@]}" || failed=1
  files_under "$work/$component" >"$work/$component.files"
done

if [ "$library_type" = SHARED_LIBRARY ]; then
  libraries="$libdir/librankset.so
$libdir/librankset.so.$soversion
$libdir/librankset.so.$version"
else
  libraries="$libdir/librankset.a"
fi
LC_ALL=C sort >"$work/dev.expected" <<EOF
include/rankset/multiset.h
$libraries
$libdir/cmake/rankset/ranksetConfig.cmake
$libdir/cmake/rankset/ranksetConfigVersion.cmake
$libdir/cmake/rankset/ranksetTargets.cmake
$libdir/cmake/rankset/ranksetTargets-$config_lower.cmake
$libdir/pkgconfig/rankset.pc
share/doc/librankset-dev/changelog.gz
share/doc/librankset-dev/copyright
EOF
diff -u "$work/dev.expected" "$work/dev.files" >"$work/logs/dev.diff" ||
  fail "the dev component's files differ from the expected ones: $(cat "$work/logs/dev.diff")"

# The program's documents are the package test's to check; here, that the
# component holds the program, its manual page and documents alone.
printf 'bin/rankset\nshare/man/man1/rankset.1.gz\n' >"$work/program.expected"
grep -v '^share/doc/rankset/' "$work/program.files" | diff -u "$work/program.expected" - >"$work/logs/program.diff" ||
  fail "the program component's files outside share/doc/rankset/ differ: $(cat "$work/logs/program.diff")"
for f in README.md copyright changelog.gz; do
  grep -qxF "share/doc/rankset/$f" "$work/program.files" || fail "the program component has no share/doc/rankset/$f"
done
[ "$(cat "$work/licence.files")" = share/doc/rankset/LICENSE ] ||
  fail "the licence component is not share/doc/rankset/LICENSE alone: $(cat "$work/licence.files")"
[ ! -s "$work/Unspecified.files" ] || fail "files installed without a component: $(cat "$work/Unspecified.files")"
# The Python module's component, once its folder installs it: the module's
# folder and the package's documents.
if [ -s "$work/python.files" ]; then
  grep -vE "^(${python_dir}/|share/doc/python3-rankset/(copyright|changelog\.gz)$)" "$work/python.files" \
    >"$work/python.stray" && fail "python component files outside $python_dir/: $(cat "$work/python.stray")"
  for f in copyright changelog.gz; do
    grep -qxF "share/doc/python3-rankset/$f" "$work/python.files" || fail "the python component has no $f"
  done
fi
# A plain install is every component's files but the packages' own
# documents, which the .debs alone take.
cat "$work"/{program,dev,licence,python}.files | grep -vE '^share/doc/(librankset-dev|python3-rankset)/' |
  LC_ALL=C sort >"$work/full.expected"
diff -u "$work/full.expected" "$work/full.files" >"$work/logs/full.diff" ||
  fail "a plain install's files are not its components' files: $(cat "$work/logs/full.diff")"

prefix=$work/full
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
mkdir "$work/src"
cp -R "$source/examples/cmake_consumer" "$source/tests/consumer" "$work/src/"

cat >"$work/example.expected" <<'EOF'
size 4
rank(30) 2
kth(0) 10
count(10) 2
successor(30) 2147483647
successor(largest) none
predecessor(10) none
in order 10 10 30 2147483647
EOF

# consumer NAME SOURCE_DIR PREFIX [CMAKE_ARGS...]: configures and builds a
# consumer project in build-NAME.
consumer() {
  local name=$1 dir=$2 at=$3
  shift 3
  run "$name-configure" cmake -S "$dir" -B "$work/build-$name" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$at" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags ${warnings[*]}" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" &&
    run "$name-build" cmake --build "$work/build-$name" -j "$jobs"
}

# The package's folder the consumer's configuration found.
found_in() { sed -n 's/^rankset_DIR:PATH=//p' "$work/build-$1/CMakeCache.txt"; }

# --- (a) find_package over the install

if consumer example "$work/src/cmake_consumer" "$prefix"; then
  [ "$(found_in example)" = "$prefix/$libdir/cmake/rankset" ] ||
    fail "(a) found rankset in $(found_in example), not in the install"
  "$work/build-example/cmake_consumer" >"$work/example.out" 2>&1 || fail "(a) the example failed"
  diff -u "$work/example.expected" "$work/example.out" >"$work/logs/example.diff" ||
    fail "(a) the example's answers: $(cat "$work/logs/example.diff")"
else
  failed=1
fi

# --- The versions find_package accepts: 0.3.x alone, up to its patch level

version_check() {
  local requested=$1 expected=$2 log=$work/logs/version-$1
  cmake -S "$work/src/consumer/version" -B "$work/build-version-$requested" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DRANKSET_REQUESTED="$requested" >"$log" 2>&1
  local status=$?
  if [ "$expected" = found ]; then
    if [ "$status" != 0 ]; then
      echo "find_package(rankset $requested) failed: $(tail -n 20 "$log")"
    elif ! grep -qxF -- "-- found rankset $version in $prefix/$libdir/cmake/rankset" "$log"; then
      echo "find_package(rankset $requested) found another package: $(grep -- '-- found' "$log")"
    elif ! grep -qxF -- "-- imported targets: rankset::multiset" "$log"; then
      echo "find_package(rankset $requested) made other imported targets: $(grep -- '-- imported' "$log")"
    fi
  elif [ "$status" = 0 ]; then
    echo "find_package(rankset $requested) accepted version $version"
  elif ! grep -q "compatible with requested version \"$requested\"" "$log"; then
    echo "find_package(rankset $requested) failed, but not on the version: $(tail -n 20 "$log")"
  fi
}
version_pids=()
for pair in 0.3:found 0.3.0:found 0.2:refused 0.3.1:refused 0.4:refused 1.0:refused; do
  version_check "${pair%%:*}" "${pair#*:}" >"$work/logs/version-${pair%%:*}.verdict" &
  version_pids+=($!)
done

# --- (c) pkg-config with plain compiler commands

[ "$(pkg-config --modversion rankset 2>&1)" = "$version" ] ||
  fail "(c) pkg-config --modversion rankset: $(pkg-config --modversion rankset 2>&1)"
checks=$work/src/consumer/store_checks.cpp
for how in plain static; do
  static=()
  [ "$how" = plain ] || static=(--static)
  # Word splitting of pkg-config's and the build's flags is meant.
  # shellcheck disable=SC2046,SC2086
  if run "pkg-config-$how" "$cxx" -std=c++20 "${warnings[@]}" $cxxflags "$checks" -o "$work/checks-$how" \
    $(pkg-config "${static[@]}" --cflags --libs rankset) $ldflags; then
    # (The library folder is the loader's for a build with the shared library.)
    run "checks-$how" env LD_LIBRARY_PATH="$prefix/$libdir" "$work/checks-$how" ||
      fail "(c) store_checks linked with pkg-config ${static[*]} failed"
  else
    fail "(c) store_checks did not build with pkg-config ${static[*]}"
  fi
done
# The header under each compiler there is, the build's own aside.
for compiler in g++ clang++; do
  command -v "$compiler" >/dev/null || continue
  # shellcheck disable=SC2046
  run "header-$compiler" "$compiler" -std=c++20 "${warnings[@]}" -fsyntax-only "$checks" \
    $(pkg-config --cflags rankset) || fail "(c) the header does not compile cleanly with $compiler"
done

# --- (b) add_subdirectory of the source tree

if consumer subdirectory "$work/src/consumer/subdirectory" "" -DRANKSET_SOURCE_DIR="$source" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
  run subdirectory-checks "$work/build-subdirectory/store_checks" || fail "(b) store_checks failed"
  # All that `all` built: the consumer's program and rankset's library.
  (cd "$work/build-subdirectory" && find . -path '*/CMakeFiles' -prune -o -type f \( -executable -o -name '*.a' \
    -o -name '*.so*' \) -print | sed 's|^\./||' | LC_ALL=C sort) >"$work/subdirectory.built"
  printf 'rankset/multiset/librankset.a\nstore_checks\n' | diff -u - "$work/subdirectory.built" \
    >"$work/logs/subdirectory.diff" || fail "(b) the build made more than the library: $(cat "$work/logs/subdirectory.diff")"
  (cd "$work/build-subdirectory" && ctest -N) >"$work/logs/subdirectory-tests" 2>&1
  grep -qx 'Total Tests: 0' "$work/logs/subdirectory-tests" ||
    fail "(b) rankset's tests joined the consumer's: $(tail -n 5 "$work/logs/subdirectory-tests")"
  run subdirectory-install cmake --install "$work/build-subdirectory" --prefix "$work/subdirectory-install" ||
    failed=1
  [ "$(files_under "$work/subdirectory-install")" = bin/store_checks ] ||
    fail "(b) the consumer's install holds rankset's files: $(files_under "$work/subdirectory-install")"
else
  failed=1
fi

for pid in "${version_pids[@]}"; do wait "$pid"; done
for verdict in "$work"/logs/version-*.verdict; do
  [ ! -s "$verdict" ] || fail "$(cat "$verdict")"
done

# --- (d) the shared library

if ! wait "$shared_pid"; then
  fail "the shared build failed: $(tail -n 40 "$work/logs/shared-build")"
else
  shared=$work/shared
  so=$shared/$libdir/librankset.so
  if [ ! -f "$so.$version" ] || [ -L "$so.$version" ]; then fail "(d) $libdir/librankset.so.$version is not a file"; fi
  [ "$(readlink "$so.$soversion")" = "librankset.so.$version" ] ||
    fail "(d) librankset.so.$soversion does not link to librankset.so.$version"
  [ "$(readlink "$so")" = "librankset.so.$soversion" ] || fail "(d) librankset.so does not link to librankset.so.$soversion"
  soname=$(readelf -d "$so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "librankset.so.$soversion" ] || fail "(d) the SONAME is '$soname', not librankset.so.$soversion"
  # What the library exports: the class's members and operator== alone.
  nm -D --defined-only "$so.$version" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' | c++filt >"$work/exported"
  grep -vE '^rankset::(multiset::|operator==\(rankset::multiset const&, rankset::multiset const&\)$)' \
    "$work/exported" >"$work/exported.stray" && fail "(d) the library exports more than its API: $(cat "$work/exported.stray")"
  grep -qxF 'rankset::multiset::insert(int)' "$work/exported" || fail "(d) the library does not export multiset::insert"
  # The program of the shared build links its own copy of the store.
  readelf -d "$work/shared-build/rankset" | grep -q 'NEEDED.*librankset' && fail "(d) the program needs librankset.so"
  printf '2\n30\n10\n30\n' >"$work/sample.expected"
  "$work/shared-build/rankset" <"$source/examples/sample.txt" | cmp -s - "$work/sample.expected" ||
    fail "(d) the shared build's program gives wrong answers for the example"

  if consumer example-shared "$work/src/cmake_consumer" "$shared"; then
    readelf -d "$work/build-example-shared/cmake_consumer" | grep -qF "[librankset.so.$soversion]" ||
      fail "(d) the example over the shared library does not need librankset.so.$soversion"
    env -u LD_LIBRARY_PATH "$work/build-example-shared/cmake_consumer" >"$work/example-shared.out" 2>&1 ||
      fail "(d) the example over the shared library failed: $(cat "$work/example-shared.out")"
    diff -u "$work/example.expected" "$work/example-shared.out" >"$work/logs/example-shared.diff" ||
      fail "(d) the example's answers over the shared library: $(cat "$work/logs/example-shared.diff")"
  else
    failed=1
  fi
  # shellcheck disable=SC2046,SC2086
  if run pkg-config-shared "$cxx" -std=c++20 "${warnings[@]}" $cxxflags "$checks" -o "$work/checks-shared" \
    $(PKG_CONFIG_PATH=$shared/$libdir/pkgconfig pkg-config --cflags --libs rankset) $ldflags; then
    readelf -d "$work/checks-shared" | grep -qF "[librankset.so.$soversion]" ||
      fail "(d) store_checks over pkg-config's shared library does not need librankset.so.$soversion"
    run checks-shared env LD_LIBRARY_PATH="$shared/$libdir" "$work/checks-shared" ||
      fail "(d) store_checks over the shared library failed"
  else
    fail "(d) store_checks did not build over the shared library"
  fi
fi

if [ "$failed" = 0 ]; then
  echo "install_test: the installs hold the expected files, and every consumer built and gave the right answers" \
    "in $((SECONDS - started)) s"
  sed 's/^/  /' "$work/full.files"
fi
exit "$failed"
