#!/usr/bin/env bash
# Cross-compiles the Windows program (kelvane.exe, x86-64, one static file),
# its test programs, and the installer kelvane-setup.exe, on Debian with
# MinGW-w64. The libraries come from scripts/windows/build-deps.sh (built from
# Debian's source packages once, then kept in ~/.cache/kelvane).
#
#   bash scripts/build-windows.sh            # -> build-win/kelvane.exe, build-win/kelvane-setup.exe
#
# KELVANE_WIN_BUILD_DIR names another build folder; KELVANE_SERVERS_INI and
# KELVANE_SIGN_CMD go to the packing (scripts/windows/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KELVANE_WIN_BUILD_DIR:-build-win}

# Shown as it comes through the inherited standard error: opening /dev/stderr
# anew would truncate a log file that the caller sent it to.
prefixes=$(bash scripts/windows/build-deps.sh | tee >(cat >&2) | grep -E '^(QT|LIBS)_PREFIX=')
qt=$(sed -n 's/^QT_PREFIX=//p' <<< "$prefixes")
libs=$(sed -n 's/^LIBS_PREFIX=//p' <<< "$prefixes")

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
export KELVANE_WIN_PREFIX="$qt;$libs/sqlite;$libs/sodium;$libs/curl;$libs/simdjson;$libs/googletest"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$KELVANE_WIN_PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/windows/wine-test-run.sh" "${launcher[@]}" > /dev/null
cmake --build "$build" -j "$(nproc)"
bash scripts/windows/package.sh "$build"
ls -l "$build/kelvane.exe" "$build/kelvane-setup.exe"
