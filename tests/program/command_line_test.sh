#!/usr/bin/env bash
# The program started from a terminal where there is no display: --help and
# --version are answered, and a mistyped option or a stray argument is told,
# all before the window toolkit would end the program for want of a display;
# a start whose arguments are all right goes on to the toolkit, with the
# toolkit's own options.
#   command_line_test.sh PROGRAM VERSION
set -u
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A start that reaches the toolkit ends there with an abort: no core file.
ulimit -c 0

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run ARGS...: the program's exit code in $code, its outputs in $out and $err.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TORAN_HOME HOME="$work/home" \
    "$program" "$@" > "$work/out" 2> "$work/err" < /dev/null
  code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# expect WHAT CODE STREAM TEXT...: the exit code, and each TEXT in the stream
# ("out" or "err"); the other stream is empty.
expect() {
  local what=$1 want_code=$2 stream=$3
  shift 3
  local shown other
  if [ "$stream" = out ]; then shown=$out other=$err; else shown=$err other=$out; fi
  [ "$code" = "$want_code" ] || fail "$what: exit code $code, not $want_code (stderr: ${err:0:300})"
  [ -z "$other" ] || fail "$what: wrote to the other stream too: ${other:0:300}"
  local text
  for text in "$@"; do
    [[ "$shown" == *"$text"* ]] || fail "$what: std$stream lacks '$text': ${shown:0:300}"
  done
}

usage=("사용법 / Usage: kelvane" "--root DIR" "--head-office-https URL" "--update-key KEY"
  "--help" "--version" "$work/home/Toran")

run --help
expect "--help" 0 out "${usage[@]}"
run -h
expect "-h" 0 out "${usage[@]}"

run --version
expect "--version" 0 out "kelvane $version"
[ "$out" = "kelvane $version" ] || fail "--version: '$out', not 'kelvane $version'"

run --rooot 'D:\x'
expect "a mistyped option" 2 err "알 수 없는 옵션입니다 / unknown option: --rooot" "${usage[@]}"
run --root="$work/root" --update-key=AAAA --key2-offst=3
expect "a mistyped option after '=' options" 2 err "unknown option: --key2-offst"
run 'D:\x'
expect "a folder without --root" 2 err "unexpected argument: D:\\x"
run --ca-file
expect "an option without its value" 2 err "option needs a value: --ca-file"

# Arguments that are all right reach the toolkit: it takes its -platform and
# ends the program for want of that plugin, naming it.
run --root "$work/root" --head-office-https https://127.0.0.1:1 -platform kelvane-none
[ "$code" != 0 ] && [ "$code" != 2 ] ||
  fail "a start with good arguments ended with code $code before the toolkit: ${err:0:300}"
[[ "$err" == *kelvane-none* ]] || fail "the toolkit did not get its -platform option: ${err:0:300}"
[[ "$err" != *"kelvane:"* ]] || fail "a start with good arguments was refused: ${err:0:300}"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the program's command line answered as expected"
