#!/usr/bin/env bash
# The Windows part of the test command: cross-builds kelvane.exe, its test
# programs and the installer (scripts/build-windows.sh), runs the test
# programs under Wine against kelvane-office (scripts/windows/test-wine.sh),
# then installs and drives the installed program (scripts/windows/prove-installer.sh)
# and signs the packed program (scripts/windows/prove-signing.sh).
# Needs the Linux build (kelvane, kelvane-office, kelvane-office-supervisor).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
# The test command builds it beforehand, beside the Linux tests.
[ "${KELVANE_WINDOWS_BUILT:-0}" = "1" ] || bash scripts/build-windows.sh
built=$(date +%s)
bash scripts/windows/test-wine.sh
tested=$(date +%s)
bash scripts/windows/prove-installer.sh
bash scripts/windows/prove-signing.sh
end=$(date +%s)
echo "test-windows: build $((built - start))s (libraries included when not cached; 0 when built before)," \
  "tests under Wine $((tested - built))s, installer and signing proofs $((end - tested))s"
