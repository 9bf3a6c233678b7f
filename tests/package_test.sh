#!/usr/bin/env bash
# Builds the .deb and .tar.gz with CPack, unpacks the .deb into a scratch
# root with dpkg -x as an installer would lay it out, and runs the installed
# binary on the example, as a new user would; the archive gets the same
# checks. The documents must be there too: the compressed manual page, the
# licence, the copyright file made from it, a changelog whose latest entry
# is this version, and the README with every document its relative links
# name, each link's heading included. The .deb stays in SCRATCH for the
# lintian test.
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION SCRATCH
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4 scratch=$5

command -v dpkg-deb >/dev/null || { echo "package_test: skipped: dpkg-deb is not installed"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "package_test: $*" >&2; failed=1; }

"$cpack" --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/*.deb) tars=("$scratch"/*.tar.gz)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "package_test: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
[ ${#tars[@]} = 1 ] && [ -f "${tars[0]}" ] || { echo "package_test: expected one .tar.gz, got: ${tars[*]}" >&2; exit 1; }

[ "$(dpkg-deb -f "${debs[0]}" Package)" = rankset ] || fail "the .deb is not named rankset"
[ "$(dpkg-deb -f "${debs[0]}" Version)" = "$version" ] || fail "the .deb's version is not $version"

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

# Checks an unpacked tree whose installed files start at $1.
check_tree() {
  local root=$1 what=$2
  local doc=$root/share/doc/rankset
  for f in bin/rankset share/man/man1/rankset.1.gz share/doc/rankset/README.md \
           share/doc/rankset/copyright share/doc/rankset/changelog.gz; do
    [ -f "$root/$f" ] || fail "$what: $f is missing"
  done
  if [ -f "$root/share/man/man1/rankset.1.gz" ]; then
    gzip -dc "$root/share/man/man1/rankset.1.gz" | cmp -s - "$build/rankset.1" ||
      fail "$what: rankset.1.gz is not the manual page of this build"
  fi
  if [ -f "$doc/changelog.gz" ]; then
    local latest
    latest=$(gzip -dc "$doc/changelog.gz" | head -n 1)
    [[ "$latest" == "rankset ($version) "* ]] || fail "$what: the changelog's latest entry is not $version: $latest"
  fi
  # The .deb's licence is in its copyright file alone.
  if [ "$what" = .deb ]; then
    [ ! -e "$doc/LICENSE" ] || fail "$what: LICENSE is there beside the copyright file"
  else
    cmp -s "$doc/LICENSE" "$source/LICENSE" || fail "$what: LICENSE is missing or differs from the source's"
  fi
  check_copyright "$doc/copyright" "$what"
  check_links "$doc" "$what"
  [ -x "$root/bin/rankset" ] || return 0
  "$root/bin/rankset" <"$source/examples/sample.txt" >"$scratch/out" 2>"$scratch/err" ||
    fail "$what: rankset failed on the example: $(cat "$scratch/err")"
  cmp -s "$scratch/out" "$scratch/expected" || fail "$what: wrong answers for the example: $(cat "$scratch/out")"
  [ ! -s "$scratch/err" ] || fail "$what: unexpected standard error: $(cat "$scratch/err")"
  [ "$("$root/bin/rankset" --version | head -1)" = "rankset $version" ] || fail "$what: --version is not 'rankset $version'"
}

dpkg -x "${debs[0]}" "$scratch/deb-root"
check_tree "$scratch/deb-root/usr" ".deb"

mkdir "$scratch/tar-root"
tar -xzf "${tars[0]}" -C "$scratch/tar-root"
tops=("$scratch"/tar-root/*)
[ ${#tops[@]} = 1 ] || fail ".tar.gz: expected one top folder, got: ${tops[*]}"
check_tree "${tops[0]}" ".tar.gz"

if [ "$failed" = 0 ]; then
  echo "package_test: $(basename "${debs[0]}") and $(basename "${tars[0]}") install and run the example"
  dpkg-deb -c "${debs[0]}" | awk '{ print "  " $NF }'
fi
exit "$failed"
