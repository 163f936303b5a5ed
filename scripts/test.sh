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

# The builds of the later passes run beside the tests of the earlier ones, at
# a lower priority, so that the CPU time the tests leave (waits on servers,
# time-outs, a test that runs alone at the end) goes to them: the Windows
# build (with its libraries, static Qt above all, which take the longest of
# everything on a new machine and a moment's check with a warm cache) beside
# the Linux build and tests, the sanitizer build beside the Wine tests. Each
# is its own process group, so that it can be stopped with all it runs.
background=()
stop_background() {
  local job
  for job in "${background[@]}"; do kill -- "-$job" 2> /dev/null || true; done
}
# A failing step ends the command; no build may run on.
trap stop_background EXIT
start_in_background() {  # log file, then the command
  local log=$1
  shift
  setsid nice -n 10 "$@" > "$log" 2>&1 &
  background+=("$!")
  last_background=$!
}
# Waits for a build started above; shows its log's end when it failed.
wait_for_build() {  # pid, log file, what it builds
  if ! wait "$1"; then
    echo "test: $3 did not build; its log:" >&2
    tail -50 "$2" >&2
    exit 1
  fi
}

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
windows_build=""
if [ "${KELVANE_SKIP_WINDOWS:-0}" != "1" ]; then
  mkdir -p "$build"
  start_in_background "$build/windows-build.log" bash scripts/build-windows.sh
  windows_build=$last_background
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

if [ -n "$windows_build" ]; then
  windows_wait=$(date +%s)
  wait_for_build "$windows_build" "$build/windows-build.log" "the Windows program"
  echo "test: waited $(($(date +%s) - windows_wait))s for the Windows build after the Linux tests"
fi
sanitize_build=""
if [ "${KELVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  start_in_background "$build/sanitize-build.log" env KELVANE_SANITIZE_STEP=build \
    bash scripts/test-sanitize.sh
  sanitize_build=$last_background
fi
if [ -n "$windows_build" ]; then
  KELVANE_BUILD_DIR="$build" KELVANE_WINDOWS_BUILT=1 bash scripts/test-windows.sh
fi
if [ -n "$sanitize_build" ]; then
  sanitize_wait=$(date +%s)
  wait_for_build "$sanitize_build" "$build/sanitize-build.log" "the sanitizer pass"
  echo "test: waited $(($(date +%s) - sanitize_wait))s for the sanitizer build after the Wine tests"
  tail -1 "$build/sanitize-build.log"
  KELVANE_SANITIZE_STEP=test bash scripts/test-sanitize.sh
fi
trap - EXIT
