#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then the
# sanitizer pass (scripts/test-sanitize.sh): the suite again under ASan and
# UBSan, and each fuzzer for a minute. KELVANE_SKIP_SANITIZE=1 skips that pass
# for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KELVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
if [ "${KELVANE_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/test-sanitize.sh
fi
