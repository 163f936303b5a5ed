#!/usr/bin/env bash
# Runs the Windows build's core test programs under Wine, against
# kelvane-office servers on Linux that the office supervisor starts for them.
# Arguments go to CTest (-R NAME, --repeat until-fail:N). Needs the Linux
# build (kelvane-office, kelvane-office-supervisor) and the
# Windows build (scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${KELVANE_BUILD_DIR:-build}
win=${KELVANE_WIN_BUILD_DIR:-build-win}
# Windows that Wine handles itself, with no wait for a window manager that
# is not there (scripts/windows/wine-env.sh).
export KELVANE_WINE_WINDOWS=own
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

# The window tests each hold a desktop: the active window and the keyboard's
# focus belong to a display and its Wine prefix, so a second desktop is a
# second Xvfb with a copy of the prefix (its own wineserver). Lane 0 is the
# display and prefix above; one lane per core up to four (each is a copy of
# the prefix, 0.7 GB; the window tests take about a minute in all once they
# do not wait for a window manager), KELVANE_WINE_LANES to choose.
cores=$(nproc)
lanes=${KELVANE_WINE_LANES:-$((cores < 4 ? cores : 4))}
[ "$lanes" -ge 1 ] || lanes=1
wineserver -w
desktops="$(realpath -m "$win")/wine-desktops.json"
ids='{"id": "0", "slots": 1}'
for lane in $(seq 1 $((lanes - 1))); do
  prefix="$WINEPREFIX-lane$lane"
  # Made from the first prefix once; a build folder keeps it (made again
  # when it lacks a setting the first one has now).
  if [ ! -f "$prefix/system.reg" ] || ! grep -q '^"Managed"="N"' "$prefix/user.reg"; then
    rm -rf "$prefix"
    cp -a "$WINEPREFIX" "$prefix"
  fi
  kelvane_start_display
  export "KELVANE_WINE_LANE_${lane}_PREFIX=$prefix" "KELVANE_WINE_LANE_${lane}_DISPLAY=$kelvane_display"
  kelvane_cleanups+=("WINEPREFIX='$prefix' wineserver -k 2>/dev/null")
  ids="$ids, {\"id\": \"$lane\", \"slots\": 1}"
done
printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine_desktop": [%s]}]}\n' "$ids" > "$desktops"

ctest --test-dir "$win" --output-on-failure -j "$(nproc)" --timeout 900 --resource-spec-file "$desktops" "$@"
