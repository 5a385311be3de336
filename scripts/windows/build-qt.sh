#!/bin/sh
# Builds Qt (Core, Gui, Widgets, Test and the windows and offscreen platform plugins) for 64-bit
# Windows as shared DLLs from Debian's qt6-base source, into the cache. Prints the prefix.
# Debian's own Qt provides the host tools (moc, rcc, uic).
set -eu
. "$(dirname "$0")/common.sh"

# Everything Tessaro does not use is left out: it shortens the build and what we ship. The
# Direct2D platform plugin goes too; without it Gui has no DirectWrite 3 font database, which
# the windows plugin would otherwise ask for (a link error in 6.4.2).
QT_FLAGS="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
-DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
-DFEATURE_vulkan=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_system_zlib=OFF
-DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_openssl=OFF
-DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF"
KEY=$(flags_key "$QT_VERSION" "$QT_FLAGS" "$(cat "$WIN_SCRIPTS/mingw-w64.cmake")")
QT_DIR="$TESSARO_WIN_CACHE/qt-$QT_VERSION-$KEY"
QT_PREFIX="$QT_DIR/prefix"
if [ -e "$QT_DIR/done" ]; then
  echo "$QT_PREFIX"
  exit 0
fi

SRC="$TESSARO_WIN_CACHE/src"
mkdir -p "$SRC" "$QT_DIR"
QT_SRC="$SRC/qtbase-everywhere-src-$QT_VERSION"
if [ ! -d "$QT_SRC" ]; then
  log "Fetching Debian's qt6-base source" >&2
  fetch_debian_source qt6-base "$QT_VERSION" "$SRC"
  tar -C "$SRC" -xf "$SRC"/qt6-base_"$QT_VERSION"*.orig.tar.xz
fi
# Debian's repacked source lacks the Wintab headers of the windows platform plugin; Wine's
# (LGPL) headers stand in, with the few Wine-only macros they use.
WINTAB="$QT_SRC/src/3rdparty/wintab"
if [ ! -e "$WINTAB/wintab.h" ]; then
  mkdir -p "$WINTAB"
  cat > "$WINTAB/wintab.h" <<'H'
#pragma once
#include <windows.h>
#ifndef WINELIB_NAME_AW
#  ifdef UNICODE
#    define WINELIB_NAME_AW(func) func##W
#  else
#    define WINELIB_NAME_AW(func) func##A
#  endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#  define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#ifndef API
#  define API WINAPI
#endif
#include "wine_wintab.h"
H
  cp /usr/include/wine/wine/windows/wintab.h "$WINTAB/wine_wintab.h"
  cp /usr/include/wine/wine/windows/pktdef.h "$WINTAB/pktdef.h"
fi

log "Building Qt $QT_VERSION for Windows in $QT_DIR (log: $QT_DIR/build.log)" >&2
start=$(date +%s)
# An unfinished build folder is taken up where it stopped: Ninja builds only what is missing.
{
  # shellcheck disable=SC2086
  cmake -S "$QT_SRC" -B "$QT_DIR/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_SCRIPTS/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    $QT_FLAGS
  $NICE cmake --build "$QT_DIR/build" -j"$WIN_JOBS"
  cmake --install "$QT_DIR/build"
} > "$QT_DIR/build.log" 2>&1 &
build=$!
# Half an hour without a word would look like a hang: the step reached, every five minutes.
ticks=0
while kill -0 "$build" 2>/dev/null; do
  sleep 10
  ticks=$((ticks + 1))
  [ $((ticks % 30)) -eq 0 ] && log "Qt: $(grep '^\[' "$QT_DIR/build.log" | tail -1 | cut -c1-100)" >&2
done
wait "$build" || {
  tail -30 "$QT_DIR/build.log" >&2
  exit 1
}
echo "$(($(date +%s) - start)) s" > "$QT_DIR/done"
log "Qt built in $(cat "$QT_DIR/done")" >&2
echo "$QT_PREFIX"
