#!/usr/bin/env bash
# The .deb as a Debian user gets it: made by cpack from the build folder into a
# folder of this test's own, it depends on a Korean font, holds the program,
# its menu entry, its icon and its copyright file, the menu entry passes
# desktop-file-validate, and the packaged program tells the package's version.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "$build/deb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  echo "FAIL: cpack made no package"
  exit 1
}
debs=("$work"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *"fonts-nanum | fonts-noto-cjk"* ]] || fail "Depends lacks a Korean font: $depends"
# The libraries the program links are found and added beside the font.
[[ "$depends" == *libqt6widgets6* ]] || fail "Depends lacks the program's libraries: $depends"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/kelvane ./usr/share/applications/kelvane.desktop \
  ./usr/share/icons/hicolor/256x256/apps/kelvane.png \
  ./usr/share/icons/hicolor/48x48/apps/kelvane.png ./usr/share/doc/kelvane/copyright \
  ./usr/share/doc/kelvane/licenses/README.txt ./usr/share/doc/kelvane/licenses/Qt.txt \
  ./usr/share/doc/kelvane/licenses/LGPL-3.0-only.txt; do
  grep -qxF "$path" <<< "$contents" || fail "the package lacks $path"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/kelvane.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused kelvane.desktop"
  grep -qx 'Comment\[ko\]=.*' "$desktop" || fail "the menu entry has no Korean comment"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -n "$icon" ] || fail "the menu entry names no icon"
  for size in 256 48; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ "$(identify -format '%m %wx%h' "$png" 2> /dev/null)" = "PNG ${size}x${size}" ] ||
      fail "no ${size}x${size} PNG for the menu entry's icon '$icon'"
  done
fi

copyright=$root/usr/share/doc/kelvane/copyright
if [ -f "$copyright" ]; then
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
  grep -qx 'Upstream-Name: kelvane' "$copyright" || fail "the copyright file names no project"
fi

version=$(dpkg-deb -f "$deb" Version)
told=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/kelvane" --version 2>&1) ||
  fail "the packaged program did not answer --version: $told"
[ "$told" = "kelvane $version" ] || fail "the packaged program says '$told', the package $version"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "$(basename "$deb"): Depends $depends"
