#!/usr/bin/env bash
# CTest's emulator for the Windows test programs: runs one under Wine with its
# output going through a file. A Wine process that the program happens to
# start (wineserver, services, explorer) inherits the program's output and
# lives on after it; were that output CTest's pipe, CTest would wait for it to
# close until the test's time-out, long after the program had ended.
# KELVANE_TEST_REPORT names a report the program writes to a file instead
# (Qt Test's, which has no console to write to under Wine).
# A window test runs on the desktop CTest gave it (scripts/windows/test-wine.sh
# names each lane's display and Wine prefix); lane 0 is the one already set.
if [[ ${CTEST_RESOURCE_GROUP_0_WINE_DESKTOP:-} =~ ^id:([0-9]+), ]]; then
  lane=${BASH_REMATCH[1]}
  if [ "$lane" != 0 ]; then
    prefix_name="KELVANE_WINE_LANE_${lane}_PREFIX"
    display_name="KELVANE_WINE_LANE_${lane}_DISPLAY"
    export WINEPREFIX=${!prefix_name:?no Wine prefix for desktop $lane}
    export DISPLAY=${!display_name:?no display for desktop $lane}
  fi
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
[ -n "${KELVANE_TEST_REPORT:-}" ] && rm -f "$KELVANE_TEST_REPORT"
wine "$@" > "$out" 2>&1
status=$?
cat "$out"
[ -n "${KELVANE_TEST_REPORT:-}" ] && [ -f "$KELVANE_TEST_REPORT" ] && cat "$KELVANE_TEST_REPORT"
exit $status
