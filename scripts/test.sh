#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then the
# Windows build proven under Wine (scripts/test-windows.sh); then the sanitizer
# pass (scripts/test-sanitize.sh): the core suites again under ASan and UBSan,
# and each fuzzer for a bounded time. KELVANE_SKIP_WINDOWS=1 and
# KELVANE_SKIP_SANITIZE=1 skip those passes for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KELVANE_BUILD_DIR:-build}

# On a new machine the Windows libraries (static Qt above all) take the longest
# of everything here. They build beside the Linux build and its tests, at a
# lower priority, so that the CPU time those leave (tests waiting on servers
# and time-outs) goes to them; a warm cache makes this a moment's check.
windows_deps=""
if [ "${KELVANE_SKIP_WINDOWS:-0}" != "1" ]; then
  mkdir -p "$build"
  # A process group of its own, so that it can be stopped with all it runs.
  setsid nice -n 10 bash scripts/windows/build-deps.sh > "$build/windows-deps.log" 2>&1 &
  windows_deps=$!
  # A failing step ends the command; the libraries' build must not run on.
  trap 'kill -- -$windows_deps 2>/dev/null || true' EXIT
fi
launcher=""
if command -v ccache > /dev/null; then
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
  # Paths below the checkout are hashed relative to it, so a checkout in
  # another folder (a CI run) finds what an earlier one compiled.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  # With debug information ccache also hashes the folder it compiles in,
  # which differs for every checkout; left out, a checkout elsewhere finds
  # the objects (whose debug information then names the first checkout).
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher ${KELVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The unknown names the tests look up (under .invalid) go to the system's
# resolver; one whose DNS server stays silent (a machine without a network)
# gives up after a second instead of twenty.
export RES_OPTIONS="timeout:1 attempts:1"
built=$(date +%s)
# A new build folder knows no test's time: the longest start first all the same.
bash scripts/seed-test-costs.sh "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
echo "test: Linux build $((built - start))s, tests $(($(date +%s) - built))s"
if [ -n "$windows_deps" ]; then
  if ! wait "$windows_deps"; then
    trap - EXIT
    echo "test: the Windows libraries did not build; their log:" >&2
    tail -50 "$build/windows-deps.log" >&2
    exit 1
  fi
  trap - EXIT
  KELVANE_BUILD_DIR="$build" bash scripts/test-windows.sh
fi
if [ "${KELVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/test-sanitize.sh
fi
