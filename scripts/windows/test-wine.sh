#!/usr/bin/env bash
# Runs the Windows build's core test programs under Wine, against
# kelvane-office servers on Linux that the office supervisor starts for them.
# Needs the Linux build (kelvane-office, kelvane-office-supervisor) and the
# Windows build (scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${KELVANE_BUILD_DIR:-build}
win=${KELVANE_WIN_BUILD_DIR:-build-win}
source scripts/windows/wine-env.sh

supervisor_log="$win/office-supervisor.log"
"$native/tests/kelvane-office-supervisor" 0 > "$supervisor_log" 2>&1 &
supervisor=$!
kelvane_cleanups+=("kill $supervisor 2>/dev/null; wait $supervisor 2>/dev/null")
for _ in $(seq 1 100); do
  port=$(sed -n 's/^office supervisor listening //p' "$supervisor_log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$supervisor_log"; exit 1; }
export KELVANE_OFFICE_SUPERVISOR="http://127.0.0.1:$port"

ctest --test-dir "$win" --output-on-failure -j "$(nproc)" --timeout 900
