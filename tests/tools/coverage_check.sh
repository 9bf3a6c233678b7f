#!/usr/bin/env bash
# Coverage of the product code by the quick tests: configures and builds
# the coverage preset (clang's source-based coverage), runs the unit,
# differential and end-to-end tests there, whose last test merges the
# profiles and checks that every product line and branch they leave
# unexecuted is marked "// not run: REASON", then prints the report of the
# product code, lines and branches. Exits non-zero when a test or the check
# fails. Run from anywhere; CI runs it.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
cmake --workflow --preset coverage || status=$?
if [ -f build/coverage/coverage/report.txt ]; then
  echo "coverage of streams/, multiset/ and driver/ by the unit, differential and end-to-end tests:"
  cat build/coverage/coverage/report.txt
fi
exit "$status"
