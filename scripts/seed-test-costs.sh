#!/usr/bin/env bash
# Gives a new build folder the tests' times (tests/ctest-costs.txt), so that
# CTest starts the longest first on its first run too. A folder that keeps
# times of its own is left alone.
#
#   bash scripts/seed-test-costs.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
costs="$1/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] && exit 0
mkdir -p "$(dirname "$costs")"
grep -v '^#' tests/ctest-costs.txt > "$costs"
