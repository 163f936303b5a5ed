#!/usr/bin/env bash
# Builds the Windows (MinGW-w64, x86-64, static) libraries that kelvane.exe
# links, from Debian's own source packages, into a cache outside the checkout:
#
#   $KELVANE_CACHE/win64-qt<version>/     qtbase: Core, Gui, Widgets, Test,
#                                          the Windows platform plugin and style
#   $KELVANE_CACHE/win64-libs/<package>/  SQLite, libsodium, libcurl (Schannel),
#                                          simdjson, googletest
#
# Each library is built only when its folder lacks its stamp, which names the
# Debian source version and a hash of how it is built (the toolchain file, the
# flags below and, for qtbase, qt-features.cmake): a changed configuration
# builds again, and an unchanged cache, wherever it came from, costs nothing.
# Prints the prefixes, one a line, as "NAME=PATH" at the end (build-windows.sh
# reads them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${KELVANE_CACHE:-$HOME/.cache/kelvane}
jobs=${KELVANE_JOBS:-$(nproc)}
mkdir -p "$cache/src"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- source entries and host tools -----------------------------------------
# The source entries are the machine's own binary entries with Types: deb-src,
# so the sources come from the same archive as the packages.
ensure_source_entries() {
  local list=/etc/apt/sources.list.d/kelvane-src.sources
  [ -f "$list" ] && return 0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee "$list" > /dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/kelvane-src.list > /dev/null
  fi
  $SUDO apt-get update -qq
}

host_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
               dpkg-dev tcl autoconf automake libtool cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
               wine wine64 nsis osslsigncode xvfb xauth xdotool imagemagick bc)
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
ensure_source_entries

# Unpacks a Debian source package (newest version) once; prints its folder.
source_of() {
  local package=$1 version dir
  version=$(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p' |
            sort -V | tail -1)
  [ -n "$version" ] || { echo "no source package $package" >&2; exit 1; }
  local upstream=${version#*:}
  upstream=${upstream%-*}
  dir="$cache/src/$package-$upstream"
  if [ ! -f "$dir/.kelvane-$version" ]; then
    rm -rf "$dir"
    (cd "$cache/src" && apt-get source -qq "$package=$version" > /dev/null)
    touch "$dir/.kelvane-$version"
  fi
  echo "$dir"
}

# Debian version string of the unpacked source in $1.
version_of() { basename "$(ls "$1"/.kelvane-* | head -1)" | sed 's/^\.kelvane-//'; }

toolchain=$(cd "$here/../.." && pwd)/cmake/mingw-w64.cmake
triple=x86_64-w64-mingw32
export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib

# The hash of a library's configuration: the toolchain file and the text given.
config_of() { { cat "$toolchain"; printf '%s\n' "$@"; } | sha256sum | cut -c1-12; }
# Caches made before the stamps named the configuration (among them the
# prebuilt ones of a new machine) were built as these hashes say.
declare -A unnamed_config=(
  [sqlite]=44a1c4efaa71 [sodium]=ac13840a646b [curl]=523dc9b09d20 [simdjson]=4a09dfbb1fd9
  [googletest]=b8c500d003de [qt]=87b1bb2e2438
)
# Earlier configurations whose build still serves: they only had more in it. A
# qtbase built with features since left out links a kelvane.exe that behaves the
# same, only larger (the unused parts that its hooks pull in); the prebuilt cache of
# a new machine was built so, and rebuilding it would cost CI a cold qtbase. A
# change that adds or alters anything is not listed here and builds again.
declare -A serves_too=(
  [qt]=87b1bb2e2438
)
# built PREFIX VERSION CONFIG NAME
built() {
  local wanted
  for wanted in "$3" ${serves_too[$4]:-}; do
    [ -f "$1/.built-$2-$wanted" ] && return 0
    [ "$wanted" = "${unnamed_config[$4]}" ] && [ -f "$1/.built-$2" ] && return 0
  done
  return 1
}
mark_built() { rm -f "$1"/.built-*; touch "$1/.built-$2-$3"; }

libs="$cache/win64-libs"
mkdir -p "$libs"

# --- SQLite: the amalgamation, made by its own build, compiled for Windows ---
sqlite_flags=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0
              -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION)
src=$(source_of sqlite3); ver=$(version_of "$src"); prefix="$libs/sqlite"
config=$(config_of "${sqlite_flags[@]}")
if ! built "$prefix" "$ver" "$config" sqlite; then
  echo "== SQLite $ver"
  rm -rf "$prefix" "$cache/build-sqlite"; mkdir -p "$cache/build-sqlite" "$prefix/include" "$prefix/lib"
  (cd "$cache/build-sqlite" && CC=gcc "$src/configure" --quiet > /dev/null && make -s sqlite3.c > /dev/null)
  $CC "${sqlite_flags[@]}" -c "$cache/build-sqlite/sqlite3.c" -o "$cache/build-sqlite/sqlite3.o"
  $AR rcs "$prefix/lib/libsqlite3.a" "$cache/build-sqlite/sqlite3.o"
  cp "$cache/build-sqlite/sqlite3.h" "$cache/build-sqlite/sqlite3ext.h" "$prefix/include/"
  rm -rf "$cache/build-sqlite"
  mark_built "$prefix" "$ver" "$config"
fi

# --- libsodium ----------------------------------------------------------------
sodium_flags=(--host=$triple --disable-shared --enable-static --disable-dependency-tracking)
src=$(source_of libsodium); ver=$(version_of "$src"); prefix="$libs/sodium"
config=$(config_of "${sodium_flags[@]}")
if ! built "$prefix" "$ver" "$config" sodium; then
  echo "== libsodium $ver"
  rm -rf "$prefix" "$cache/build-sodium"; mkdir -p "$cache/build-sodium"
  # Debian's source has no generated configure script.
  [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi > /dev/null 2>&1)
  (cd "$cache/build-sodium" &&
   "$src/configure" --quiet --prefix="$prefix" "${sodium_flags[@]}" > /dev/null &&
   make -s -j"$jobs" > /dev/null && make -s install > /dev/null)
  rm -rf "$cache/build-sodium"
  mark_built "$prefix" "$ver" "$config"
fi

# Builds a CMake project from $1 into prefix $2 with the remaining arguments.
cmake_build() {
  local source=$1 prefix=$2; shift 2
  local build="$cache/build-$(basename "$prefix")"
  rm -rf "$prefix" "$build"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        "$@" > "$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
  cmake --build "$build" -j "$jobs" >> "$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
  cmake --install "$build" >> "$build.log" 2>&1
  rm -rf "$build" "$build.log"
}

# --- libcurl with Schannel: the PC trusts what Windows trusts -----------------
curl_flags=(-DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF
            -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF
            -DCURL_USE_LIBPSL=OFF -DENABLE_UNICODE=ON -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF
            -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON)
src=$(source_of curl); ver=$(version_of "$src"); prefix="$libs/curl"
config=$(config_of "${curl_flags[@]}")
if ! built "$prefix" "$ver" "$config" curl; then
  echo "== libcurl $ver"
  cmake_build "$src" "$prefix" "${curl_flags[@]}"
  mark_built "$prefix" "$ver" "$config"
fi

# --- simdjson -------------------------------------------------------------------
simdjson_flags=(-DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON)
src=$(source_of simdjson); ver=$(version_of "$src"); prefix="$libs/simdjson"
config=$(config_of "${simdjson_flags[@]}")
if ! built "$prefix" "$ver" "$config" simdjson; then
  echo "== simdjson $ver"
  cmake_build "$src" "$prefix" "${simdjson_flags[@]}"
  mark_built "$prefix" "$ver" "$config"
fi

# --- googletest, for the Windows test programs ---------------------------------------
googletest_flags=(-DINSTALL_GTEST=ON -DBUILD_GMOCK=ON)
src=$(source_of googletest); ver=$(version_of "$src"); prefix="$libs/googletest"
config=$(config_of "${googletest_flags[@]}")
if ! built "$prefix" "$ver" "$config" googletest; then
  echo "== googletest $ver"
  cmake_build "$src" "$prefix" "${googletest_flags[@]}"
  mark_built "$prefix" "$ver" "$config"
fi

echo "LIBS_PREFIX=$libs"
# The core and its tests need no Qt: KELVANE_WIN_LIBS_ONLY=1 stops here.
[ "${KELVANE_WIN_LIBS_ONLY:-0}" = 1 ] && exit 0

# --- qtbase, static ----------------------------------------------------------------
src=$(source_of qt6-base); ver=$(version_of "$src")
qt_upstream=${ver%%+*}
qt_prefix="$cache/win64-qt$qt_upstream"
qt_flags=(-C "$here/qt-features.cmake" -DQT_HOST_PATH=/usr
          -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
config=$(config_of "${qt_flags[@]/#"$here"/scripts/windows}" "$(cat "$here/qt-features.cmake")")
if ! built "$qt_prefix" "$ver" "$config" qt; then
  echo "== qtbase $ver (the long one: about 1,000 build steps)"
  build="$cache/build-qt"
  # A build left half done goes on only if it was configured as now.
  [ "$(cat "$build/.kelvane-config" 2> /dev/null)" = "$config" ] || rm -rf "$build"
  mkdir -p "$build"
  echo "$config" > "$build/.kelvane-config"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${qt_flags[@]}" \
          > "$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
  fi
  cmake --build "$build" -j "$jobs" >> "$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
  cmake --install "$build" >> "$build.log" 2>&1
  rm -rf "$build" "$build.log"
  mark_built "$qt_prefix" "$ver" "$config"
fi

echo "QT_PREFIX=$qt_prefix"
