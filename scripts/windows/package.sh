#!/usr/bin/env bash
# Packs a built kelvane.exe for the shops: strips it, points its Qt prefix at
# its own resources (patch-qt-prefix.sh), signs it, and makes the
# installer kelvane-setup.exe around it (whose uninstaller and itself are
# signed as NSIS makes them).
#
#   bash scripts/windows/package.sh BUILD_DIR [OUT_DIR]   # -> OUT_DIR/kelvane-setup.exe
#
# KELVANE_SIGN_CMD   a command that signs the Windows program named as its last
#                    argument in place (Authenticode); unset, nothing is signed.
#                    scripts/windows/prove-signing.sh proves it with osslsigncode.
# KELVANE_SERVERS_INI the head office's servers.ini that the installer puts
#                    beside the program.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
out=${2:-$1}
mkdir -p "$out"
out=$(realpath "$out")

x86_64-w64-mingw32-strip -o "$out/kelvane-stripped.exe" "$build/kelvane.exe"
bash scripts/windows/patch-qt-prefix.sh "$out/kelvane-stripped.exe"

sign_options=()
if [ -n "${KELVANE_SIGN_CMD:-}" ]; then
  # The program before it goes into the installer; the uninstaller and the
  # installer as makensis writes them ("%1" is the file).
  $KELVANE_SIGN_CMD "$out/kelvane-stripped.exe"
  sign_options=(-DSIGN_CMD="$KELVANE_SIGN_CMD")
fi
# A head office builds its shops' installer with its servers.ini
# (KELVANE_SERVERS_INI=path), which the installer puts beside the program.
servers_ini=()
if [ -n "${KELVANE_SERVERS_INI:-}" ]; then
  [ -f "$KELVANE_SERVERS_INI" ] || { echo "package: no file $KELVANE_SERVERS_INI" >&2; exit 1; }
  servers_ini=(-DSERVERS_INI="$(realpath "$KELVANE_SERVERS_INI")")
fi
version=$(sed -n 's/^project(Kelvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
makensis -V2 -DVERSION="$version" -DPROGRAM="$out/kelvane-stripped.exe" "${servers_ini[@]}" \
  "${sign_options[@]}" -DOUTFILE="$out/kelvane-setup.exe" -DICON="$PWD/packaging/kelvane.ico" \
  -DLICENSES="$PWD/packaging/licenses" \
  scripts/windows/kelvane-setup.nsi
