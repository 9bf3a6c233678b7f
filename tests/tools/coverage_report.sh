#!/usr/bin/env bash
# The coverage check's test in the coverage build, run once the unit,
# differential and end-to-end tests have written their raw profiles: merges
# them, writes the report of the product code (streams/, multiset/,
# driver/), lines and branches, to COVERAGE_DIR/report.txt and prints it,
# and fails listing every product line or branch that no test executed
# unless the code marks it with its reason, "// not run: REASON"
# (coverage_markers.py says where a marker counts).
#
#   coverage_report.sh LLVM_PROFDATA LLVM_COV PYTHON SOURCE_DIR COVERAGE_DIR PROGRAM [OBJECT...]
#
# COVERAGE_DIR holds profiles/, where the tests wrote; the merged profile,
# the report and the product code's coverage in lcov form go beside it.
# PROGRAM and the OBJECTs are the binaries whose code ran.
set -euo pipefail
if [ $# -lt 6 ]; then
  echo "usage: coverage_report.sh LLVM_PROFDATA LLVM_COV PYTHON SOURCE_DIR COVERAGE_DIR PROGRAM [OBJECT...]" >&2
  exit 2
fi
profdata=$1 cov=$2 python=$3 source_dir=$4 coverage_dir=$5
shift 5

shopt -s nullglob
profiles=("$coverage_dir"/profiles/*.profraw)
if [ ${#profiles[@]} -eq 0 ]; then
  echo "coverage_report: no profiles in $coverage_dir/profiles: did the tests run?" >&2
  exit 1
fi
"$profdata" merge -sparse -o "$coverage_dir/merged.profdata" "${profiles[@]}"

binaries=("$1")
shift
for object in "$@"; do binaries+=("-object=$object"); done
product=("$source_dir/streams" "$source_dir/multiset" "$source_dir/engine" "$source_dir/driver" "$source_dir/include")
# llvm-cov warns of functions with mismatched data: those that only the
# compiler runs (constexpr checks), with a mapping but no counters.
"$cov" report -show-branch-summary -instr-profile="$coverage_dir/merged.profdata" "${binaries[@]}" "${product[@]}" \
  >"$coverage_dir/report.txt"
cat "$coverage_dir/report.txt"
"$cov" export -format=lcov -skip-functions -instr-profile="$coverage_dir/merged.profdata" "${binaries[@]}" \
  "${product[@]}" >"$coverage_dir/product.lcov"
# The check of the markers; its totals, and what it lists, join the report.
"$python" "$(dirname "$0")/coverage_markers.py" "$source_dir" "$coverage_dir/product.lcov" |
  tee -a "$coverage_dir/report.txt"
