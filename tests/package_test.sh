#!/usr/bin/env bash
# Builds the .debs and the .tar.gz with CPack, unpacks each .deb into a
# scratch root of its own with dpkg -x as an installer would lay it out,
# and runs what it installs, as a new user would: the program on the
# example, and a program built over the library with pkg-config. The .debs
# are rankset (the program), librankset-dev (the library) and, when the
# Python module's component installs anything, python3-rankset, whose
# module must import; each has its own control fields and, in its own
# documentation folder, the copyright file made from the licence and a
# changelog whose latest entry is this version. The program's documents
# must be there too: the compressed manual page and the README with every
# document its relative links name, each link's heading included. The
# archive holds everything at once and gets the same checks, the licence
# file beside the copyright file. The .debs stay in SCRATCH for the lintian
# test.
# The .debs are meant for the static library; a build with the shared one
# (LIBRARY_TYPE SHARED_LIBRARY) skips the test.
# Usage: package_test.sh CPACK CMAKE BUILD_DIR SOURCE_DIR VERSION LIBDIR LIBRARY_TYPE CXX SCRATCH
# RANKSET_CONSUMER_CXXFLAGS and RANKSET_CONSUMER_LDFLAGS in the environment
# are the flags of the build, which the program over the library needs too.
set -euo pipefail
cpack=$1 cmake=$2 build=$3 source=$4 version=$5 libdir=$6 library_type=$7 cxx=$8 scratch=$9

command -v dpkg-deb >/dev/null || { echo "package_test: skipped: dpkg-deb is not installed"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch"
if [ "$library_type" = SHARED_LIBRARY ]; then
  echo "package_test: skipped: the .debs are made for the static library, and this build's is shared"
  exit 77
fi
failed=0
fail() { echo "package_test: $*" >&2; failed=1; }

"$cpack" --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
tars=("$scratch"/*.tar.gz)
[ ${#tars[@]} = 1 ] && [ -f "${tars[0]}" ] || { echo "package_test: expected one .tar.gz, got: ${tars[*]}" >&2; exit 1; }

# The .debs expected, by package name: python3-rankset once the python
# component installs files.
arch=$(dpkg --print-architecture)
expected_debs=(rankset librankset-dev)
"$cmake" --install "$build" --component python --prefix "$scratch/python-component" >/dev/null
[ -z "$(find "$scratch/python-component" -type f 2>/dev/null)" ] || expected_debs+=(python3-rankset)
made=$(find "$scratch" -maxdepth 1 -name '*.deb' -printf '%f ' | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')
wanted=$(for p in "${expected_debs[@]}"; do echo "${p}_${version}_${arch}.deb"; done | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "$wanted" ] || { echo "package_test: expected the .debs $wanted; got: $made" >&2; exit 1; }

# field DEB NAME: a control field of a .deb.
field() { dpkg-deb -f "$scratch/${1}_${version}_${arch}.deb" "$2"; }
for p in "${expected_debs[@]}"; do
  [ "$(field "$p" Package)" = "$p" ] || fail "$p: the .deb's Package field is not $p"
  [ "$(field "$p" Version)" = "$version" ] || fail "$p: the .deb's version is not $version"
  [ "$(field "$p" Architecture)" = "$arch" ] || fail "$p: the .deb's architecture is not $arch"
  dpkg -x "$scratch/${p}_${version}_${arch}.deb" "$scratch/root-$p"
done
[ "$(field rankset Section)" = utils ] || fail "rankset: the section is not utils"
[ "$(field librankset-dev Section)" = libdevel ] || fail "librankset-dev: the section is not libdevel"
# The shipped program, g++'s optimised build, needs the C library alone:
# the container's code it links throws nothing, so no C++ runtime is
# loaded at its start. (Other compilers, and the sanitizers' runtimes,
# bring their own.)
if [ "${RANKSET_PROGRAM_NEEDS_LIBC_ALONE:-0}" = 1 ]; then
  depends=$(field rankset Depends)
  [[ "$depends" == libc6* && "$depends" != *,* ]] || fail "rankset: the .deb depends on more than the C library: $depends"
fi

printf '2\n30\n10\n30\n' >"$scratch/expected"

# Checks the machine-readable copyright file $1 against the licence: the
# holder of its copyright line, and its text, one blank of indent off and a
# lone "." for an empty line.
check_copyright() {
  local file=$1 what=$2
  [ -f "$file" ] || return 0
  head -n 1 "$file" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$what: the copyright file does not start with its Format line"
  local holder
  holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
  grep -qxF "Copyright: $holder" "$file" || fail "$what: the copyright file does not name '$holder'"
  sed -n '/^License: Expat$/,$p' "$file" | tail -n +2 >"$scratch/licence-paragraph"
  ! grep -qvE '^ (\.|[^ ].*)$' "$scratch/licence-paragraph" ||
    fail "$what: the copyright file's licence text has a line that is not ' .' or one blank and text"
  sed 's/^ //; s/^\.$//' "$scratch/licence-paragraph" >"$scratch/licence-text"
  sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '/./,$!d' | cmp -s - "$scratch/licence-text" ||
    fail "$what: the copyright file's licence text differs from LICENSE"
}

# The anchors of the headings of Markdown file $1, one a line, as links name
# them: the heading in lower case, every character but letters, digits,
# blanks, "-" and "_" dropped and each blank a "-", with "-1", "-2", ...
# after the second and later copies of one anchor. Code blocks hold none.
anchors() {
  awk '/^```/ { fence = !fence; next }
       !fence && /^#+ / { h = tolower($0); sub(/^#+ +/, "", h); gsub(/[^a-z0-9 _-]/, "", h); gsub(/ /, "-", h)
                          n = seen[h]++; print (n ? h "-" n : h) }' "$1"
}

# The targets of the links of Markdown file $1 outside its code blocks, one
# a line.
link_targets() {
  awk '/^```/ { fence = !fence; next } !fence' "$1" | grep -o '\]([^) ]*)' | sed 's/^](//; s/)$//' || true
}

# Every relative link of every Markdown file installed in the documentation
# folder $1 (the README and the documents it links to) must name a file
# that is installed, and its "#fragment" a heading of the Markdown file it
# names (of its own file when it names no file).
check_links() {
  local doc=$1 what=$2 md target path file fragment
  [ -f "$doc/README.md" ] || return 0
  [ -n "$(link_targets "$doc/README.md" | grep -v '://')" ] || fail "$what: found no relative link in README.md"
  while IFS= read -r md; do
    while IFS= read -r target; do
      case $target in *://* | mailto:*) continue ;; esac
      path=${target%%#*} fragment=
      [[ $target != *#* ]] || fragment=${target#*#}
      file=$md
      [ -z "$path" ] || file=$(dirname "$md")/$path
      if [ ! -f "$file" ]; then
        fail "$what: ${md#"$doc"/} links to '$target', which is not installed"
      elif [ -n "$fragment" ] && [[ $file == *.md ]] && ! anchors "$file" | grep -qxF -- "$fragment"; then
        fail "$what: ${md#"$doc"/} links to '$target', a heading that $(basename "$file") does not have"
      fi
    done < <(link_targets "$md")
  done < <(find "$doc" -name '*.md')
}

# Checks a package's documentation folder $1: its copyright file, and its
# changelog, whose latest entry must be this version.
check_package_docs() {
  local doc=$1 what=$2
  for f in copyright changelog.gz; do
    [ -f "$doc/$f" ] || fail "$what: ${doc##*/usr/}/$f is missing"
  done
  if [ -f "$doc/changelog.gz" ]; then
    local latest
    latest=$(gzip -dc "$doc/changelog.gz" | head -n 1)
    [[ "$latest" == "rankset ($version) "* ]] || fail "$what: the changelog's latest entry is not $version: $latest"
  fi
  check_copyright "$doc/copyright" "$what"
}

# Checks the program's files in an unpacked tree whose installed files
# start at $1.
check_tree() {
  local root=$1 what=$2
  local doc=$root/share/doc/rankset
  for f in bin/rankset share/man/man1/rankset.1.gz share/doc/rankset/README.md; do
    [ -f "$root/$f" ] || fail "$what: $f is missing"
  done
  if [ -f "$root/share/man/man1/rankset.1.gz" ]; then
    gzip -dc "$root/share/man/man1/rankset.1.gz" | cmp -s - "$build/rankset.1" ||
      fail "$what: rankset.1.gz is not the manual page of this build"
  fi
  check_package_docs "$doc" "$what"
  # The .deb's licence is in its copyright file alone.
  if [ "$what" = rankset.deb ]; then
    [ ! -e "$doc/LICENSE" ] || fail "$what: LICENSE is there beside the copyright file"
  else
    cmp -s "$doc/LICENSE" "$source/LICENSE" || fail "$what: LICENSE is missing or differs from the source's"
  fi
  check_links "$doc" "$what"
  [ -x "$root/bin/rankset" ] || return 0
  "$root/bin/rankset" <"$source/examples/sample.txt" >"$scratch/out" 2>"$scratch/err" ||
    fail "$what: rankset failed on the example: $(cat "$scratch/err")"
  cmp -s "$scratch/out" "$scratch/expected" || fail "$what: wrong answers for the example: $(cat "$scratch/out")"
  [ ! -s "$scratch/err" ] || fail "$what: unexpected standard error: $(cat "$scratch/err")"
  [ "$("$root/bin/rankset" --version | head -1)" = "rankset $version" ] || fail "$what: --version is not 'rankset $version'"
}

# Checks the library's files in an unpacked tree whose installed files
# start at $1: the header, the library, the CMake package and the
# pkg-config file, with which a program is built and run.
check_library() {
  local root=$1 what=$2
  for f in include/rankset/multiset.h "$libdir/librankset.a" "$libdir/cmake/rankset/ranksetConfig.cmake" \
           "$libdir/cmake/rankset/ranksetConfigVersion.cmake" "$libdir/pkgconfig/rankset.pc"; do
    [ -f "$root/$f" ] || fail "$what: $f is missing"
  done
  [ -f "$root/$libdir/pkgconfig/rankset.pc" ] || return 0
  local flags
  flags=$(PKG_CONFIG_PATH=$root/$libdir/pkgconfig pkg-config --cflags --libs rankset) ||
    { fail "$what: pkg-config does not take rankset.pc"; return; }
  # Word splitting of pkg-config's flags is meant.
  # shellcheck disable=SC2086
  if "$cxx" -std=c++20 ${RANKSET_CONSUMER_CXXFLAGS:-} "$source/tests/consumer/store_checks.cpp" \
    -o "$scratch/store_checks" $flags ${RANKSET_CONSUMER_LDFLAGS:-} >"$scratch/store_checks.log" 2>&1; then
    "$scratch/store_checks" >>"$scratch/store_checks.log" 2>&1 ||
      fail "$what: the program over the library failed: $(cat "$scratch/store_checks.log")"
  else
    fail "$what: no program builds over the library: $(cat "$scratch/store_checks.log")"
  fi
}

deb_root=$scratch/root-rankset/usr
check_tree "$deb_root" rankset.deb
other=$(cd "$deb_root" && find . -type f ! -path './bin/*' ! -path './share/man/*' ! -path './share/doc/rankset/*')
[ -z "$other" ] || fail "rankset.deb: files that are not the program's: $other"

dev_root=$scratch/root-librankset-dev/usr
command -v pkg-config >/dev/null || echo "package_test: pkg-config is not installed: no program is built over the library"
if command -v pkg-config >/dev/null; then check_library "$dev_root" librankset-dev.deb; fi
check_package_docs "$dev_root/share/doc/librankset-dev" librankset-dev.deb
other=$(cd "$dev_root" && find . -type f ! -path './include/rankset/*' ! -path "./$libdir/*" \
  ! -path './share/doc/librankset-dev/*')
[ -z "$other" ] || fail "librankset-dev.deb: files that are not the library's: $other"

# The module imports from the unpacked tree, under a Python 3 of the
# version the package depends on, where there is one.
if [[ " ${expected_debs[*]} " == *" python3-rankset "* ]]; then
  py_root=$scratch/root-python3-rankset/usr
  [ "$(field python3-rankset Section)" = python ] || fail "python3-rankset: the section is not python"
  depends=$(field python3-rankset Depends)
  minor=$(sed -n 's/.*python3 (>= \(3\.[0-9]*\)~).*/\1/p' <<<"$depends")
  if [ -z "$minor" ] || [[ $depends != *"python3 (<< 3.$((${minor#3.} + 1)))"* ]]; then
    fail "python3-rankset: Depends names no one Python 3 version: $depends"
  fi
  check_package_docs "$py_root/share/doc/python3-rankset" python3-rankset.deb
  other=$(cd "$py_root" && find . -type f ! -path './lib/python3/dist-packages/rankset/*' \
    ! -path './share/doc/python3-rankset/*')
  [ -z "$other" ] || fail "python3-rankset.deb: files that are not the module's: $other"
  python=$(command -v "python$minor" || true)
  if [ -z "$python" ]; then
    echo "package_test: no python$minor here: the module is not imported"
  else
    imported=$(cd "$scratch" && PYTHONPATH=$py_root/lib/python3/dist-packages "$python" -c \
      'import rankset; print(rankset.__file__)' 2>&1) || fail "python3-rankset.deb: the module does not import: $imported"
    [[ $imported == "$py_root/"* ]] || fail "python3-rankset.deb: imported rankset from elsewhere: $imported"
  fi
fi

mkdir "$scratch/tar-root"
tar -xzf "${tars[0]}" -C "$scratch/tar-root"
tops=("$scratch"/tar-root/*)
[ ${#tops[@]} = 1 ] || fail ".tar.gz: expected one top folder, got: ${tops[*]}"
check_tree "${tops[0]}" ".tar.gz"
if command -v pkg-config >/dev/null; then check_library "${tops[0]}" ".tar.gz"; fi

if [ "$failed" = 0 ]; then
  for p in "${expected_debs[@]}"; do
    deb=${p}_${version}_${arch}.deb
    echo "package_test: $deb"
    dpkg-deb -c "$scratch/$deb" | awk '{ print "  " $NF }'
  done
  echo "package_test: the .debs and $(basename "${tars[0]}") install and run"
fi
exit "$failed"
