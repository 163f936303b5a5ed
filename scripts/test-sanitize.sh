#!/usr/bin/env bash
# The sanitizer pass of the test command: a clang build with AddressSanitizer,
# UndefinedBehaviorSanitizer and the libFuzzer targets, the core suites under
# it (LeakSanitizer on), then each fuzzer on a scratch copy of its corpus, with
# a fixed seed and a fixed number of runs, so that the same code always gives
# the same result. Any finding fails the pass. Longer fuzzing with a random
# seed is scripts/fuzz.sh.
#
# The widget tests and the journeys run in the plain pass only, so that the
# whole test command, the Windows build included, fits CI's time on a new
# machine; KELVANE_SANITIZE_ALL=1 runs them under the sanitizers too. Two
# widget tests run here always: the wait's and the system end's, where work
# is held back past a wait or cut short by a signal, and a slip is a use of
# memory that is gone, which only the sanitizers see.
#
#   KELVANE_ASAN_BUILD_DIR   build folder (build-asan)
#   KELVANE_FUZZ_RUNS        inputs tried per fuzzer (each fuzzer's own count
#                            below, about half a minute each); 0 skips the fuzzing
#   KELVANE_FUZZ_SEED        libFuzzer's seed (1)
#   KELVANE_FUZZ_OUT         where the fuzzers' findings are kept (<build>/fuzz-findings)
#   KELVANE_SANITIZE_STEP    build (only build), test (only run what is built) or
#                            all (both, the default); the test command builds
#                            beside the Wine tests and runs after them
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KELVANE_ASAN_BUILD_DIR:-build-asan}
fuzz_runs=${KELVANE_FUZZ_RUNS:-}
fuzz_seed=${KELVANE_FUZZ_SEED:-1}
step=${KELVANE_SANITIZE_STEP:-all}
start=$(date +%s)

for tool in clang-14 clang++-14 llvm-symbolizer-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-sanitize: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The office's faults are found by its own suite, against the instrumented
# office. Every other suite only needs an office to talk to: the plain
# build's, where there is one, starts four times faster.
plain_office=$(realpath -e "${KELVANE_BUILD_DIR:-build}/kelvane-office" 2> /dev/null || true)
# The configuring and the building, left out when only the tests run.
build_step() {
  [ "$step" = test ] || "$@"
}
build_step env CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON \
  -DKELVANE_TEST_OFFICE="$plain_office" "${launcher[@]}"
sanitized_gui_tests=(gui_wait_test gui_system_end_test)
if [ "${KELVANE_SANITIZE_ALL:-0}" = "1" ]; then
  build_step cmake --build "$build" -j "$(nproc)"
  skip_tests='^$'
else
  core_targets=$(cd "$build" && ninja -t targets all | sed -n 's/^\([a-z_]*_tests\|fuzz_[a-z]*_replay\|[a-z]*_fuzzer\): .*/\1/p' |
                 grep -v '^journeys_tests$' | sort -u)
  build_step cmake --build "$build" -j "$(nproc)" --target kelvane-office kelvane-sign-update $core_targets \
    "${sanitized_gui_tests[@]}"
  # The program itself is not built here: nor are the tests that start it
  # or package it, nor the other widget tests.
  other_gui_tests=$(ctest --test-dir "$build" -N 2> /dev/null |
    sed -n 's/^ *Test *#[0-9]*: \(gui_[A-Za-z0-9_]*\)$/\1/p' |
    grep -vxF -f <(printf '%s\n' "${sanitized_gui_tests[@]}") | paste -sd '|')
  skip_tests="^(journeys|program_command_line|deb_package)|^(${other_gui_tests})\$"
fi
built=$(date +%s)
if [ "$step" = build ]; then
  echo "test-sanitize: build $((built - start))s"
  exit 0
fi

# UndefinedBehaviorSanitizer stops at its first finding (the build also says
# -fno-sanitize-recover); LeakSanitizer runs at every exit, with the narrow
# suppressions of libraries outside the project (scripts/lsan.supp).
export ASAN_SYMBOLIZER_PATH
ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# The unknown names the tests look up (under .invalid) go to the system's
# resolver; one whose DNS server stays silent (a machine without a network)
# gives up after a second instead of twenty.
export RES_OPTIONS="timeout:1 attempts:1"
# The sanitizers make everything two to five times slower: CTest's limit only
# says when a test is stuck.
#
# The kill tests end a child with SIGKILL, where no sanitizer can report, and
# check the files it left, which the plain pass does as well: they run there
# only.
# A new build folder knows no test's time: the longest start first all the same.
bash scripts/seed-test-costs.sh "$build"
skip_tests="$skip_tests|^(ExchangeKillTest|ZonesKillTest)\\.|^DurabilityTest\\.Kill|^UpdateStepsTest\\.Killed"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1500 -E "$skip_tests"
tested=$(date +%s)

# Inputs per fuzzer: a store input opens a whole store, a reply input only
# reads text.
runs_of() {
  if [ -n "$fuzz_runs" ]; then echo "$fuzz_runs"; return; fi
  case "$1" in
    store) echo 800 ;;
    *) echo 150000 ;;
  esac
}

if [ "${fuzz_runs:-1}" -gt 0 ]; then
  out=${KELVANE_FUZZ_OUT:-$build/fuzz-findings}
  mkdir -p "$out"
  # Without address randomisation the same seed tries the same inputs: the
  # allocator's addresses otherwise reach the coverage. Where the system
  # refuses it, the fuzzing runs randomised, as before.
  same_addresses=()
  if setarch "$(uname -m)" -R true 2> /dev/null; then same_addresses=(setarch "$(uname -m)" -R); fi
  # The fuzzers run side by side, one process each, their output kept apart
  # and shown after.
  names=()
  pids=()
  for fuzzer in tests/fuzz/corpus/*/; do
    name=$(basename "$fuzzer")
    scratch="$out/scratch-$name"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cp -r "$fuzzer". "$scratch"
    runs=$(runs_of "$name")
    echo "== fuzzing $name: $runs runs, seed $fuzz_seed"
    # One process, one seed, a count instead of a time, the corpus read once:
    # the inputs tried do not depend on how fast the machine is. -timeout: an
    # input that takes this long is a hang, and a finding.
    "${same_addresses[@]}" "$build/tests/fuzz/${name}_fuzzer" -seed="$fuzz_seed" -runs="$runs" \
      -reload=0 -timeout=30 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$out/$name-" "$scratch" \
      > "$out/$name.log" 2>&1 &
    names+=("$name")
    pids+=("$!")
  done
  found=0
  for i in "${!names[@]}"; do
    name=${names[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    rm -rf "$out/scratch-$name"
    echo "== fuzzer $name (exit $status):"
    if [ "$status" -ne 0 ]; then
      cat "$out/$name.log"
      echo "test-sanitize: the $name fuzzer found a fault; its input is in $out" >&2
      echo "test-sanitize: replay it with $build/tests/fuzz/${name}_fuzzer <input>" >&2
      found=1
    else
      grep -E '^(stat::|Done )' "$out/$name.log" || true
    fi
  done
  [ "$found" -eq 0 ] || exit 1
fi
end=$(date +%s)
echo "test-sanitize: build $((built - start))s, tests $((tested - built))s," \
  "fuzzing $((end - tested))s, all $((end - start))s"
