#!/usr/bin/env bash
# Installs what is missing, builds, starts the local head-office server with
# its data in build/run/office, then the program pointed at it with its own
# root folder build/run/toran. Sign in with the demo account: demo / demo.
# Extra arguments go to the program (e.g. --key2-offset 0).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${KELVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELVANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target kelvane kelvane-office -j "$(nproc)"

run_dir="$build/run"
office_dir="$run_dir/office"
mkdir -p "$office_dir/update" "$run_dir/toran"

office_pid=""
xvfb_pid=""
cleanup() {
  if [ -n "$office_pid" ]; then kill "$office_pid" 2>/dev/null || true; wait "$office_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The local server: head office on 18443 (sign-in) and 18080 (exchange,
# address database, update files), administrator app on 18445.
office_log="$office_dir/office.log"
"$build/kelvane-office" --db "$office_dir/office.db" --cert-dir "$office_dir/certs" \
  --update-dir "$office_dir/update" >"$office_log" 2>&1 &
office_pid=$!
for _ in $(seq 1 300); do
  if grep -q "listening" "$office_log" 2>/dev/null; then break; fi
  if ! kill -0 "$office_pid" 2>/dev/null; then
    echo "kelvane-office did not start:" >&2
    cat "$office_log" >&2
    office_pid=""
    exit 1
  fi
  sleep 0.1
done
if ! grep -q "listening" "$office_log"; then
  echo "kelvane-office did not say it is listening within 30 s; its log:" >&2
  cat "$office_log" >&2
  exit 1
fi
grep -m1 "listening" "$office_log"
echo "Server log: $office_log"

# Without a display, a virtual one.
if [ -z "${DISPLAY:-}" ]; then
  display=99
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display}" ] && break
    sleep 0.1
  done
  export DISPLAY=":$display"
  echo "No display was set: started a virtual display (Xvfb) on $DISPLAY."
  echo "See it with e.g.: DISPLAY=$DISPLAY import -window root shot.png"
fi

echo "Starting Kelvane (root folder $run_dir/toran). Sign in with demo / demo."
"$build/kelvane" --ca-file "$office_dir/certs/ca.pem" --root "$run_dir/toran" "$@" &
app_pid=$!
# A stop signal goes on to the program, which then writes its tables and ends.
trap 'kill -TERM "$app_pid" 2>/dev/null || true' INT TERM
status=0
while kill -0 "$app_pid" 2>/dev/null; do
  wait "$app_pid" && status=0 || status=$?
done
exit "$status"
