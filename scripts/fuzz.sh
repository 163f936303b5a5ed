#!/usr/bin/env bash
# Fuzzing by hand, for longer and with a random seed: builds the fuzzers
# (clang, ASan, UBSan) and runs each for a while on a scratch copy of its
# corpus. An input that finds a fault is kept in the findings folder; put it
# into tests/fuzz/corpus/<name>/ together with its fix, so that every test run
# replays it from then on.
#
#   bash scripts/fuzz.sh [SECONDS] [NAME...]   # 600 s each, every fuzzer by default
#
#   KELVANE_ASAN_BUILD_DIR   build folder (build-asan)
#   KELVANE_FUZZ_OUT         where findings are kept (<build>/fuzz-findings)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KELVANE_ASAN_BUILD_DIR:-build-asan}
seconds=${1:-600}
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do names+=("$(basename "$dir")"); done
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON > /dev/null
cmake --build "$build" --target "${names[@]/%/_fuzzer}"
out=${KELVANE_FUZZ_OUT:-$build/fuzz-findings}
mkdir -p "$out"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
found=0
for name in "${names[@]}"; do
  scratch=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$name/." "$scratch"
  echo "== fuzzing $name for ${seconds}s"
  "$build/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "$scratch" || found=1
  rm -rf "$scratch"
done
if [ "$found" -ne 0 ]; then
  echo "fuzz: a fuzzer found a fault; its input is in $out" >&2
  exit 1
fi
echo "fuzz: nothing found"
