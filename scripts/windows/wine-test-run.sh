#!/usr/bin/env bash
# CTest's emulator for the Windows test programs: runs one under Wine with its
# output going through a file. A Wine process that the program happens to
# start (wineserver, services, explorer) inherits the program's output and
# lives on after it; were that output CTest's pipe, CTest would wait for it to
# close until the test's time-out, long after the program had ended.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" > "$out" 2>&1
status=$?
cat "$out"
exit $status
