#!/bin/sh
# Builds Qt (Core, Gui, Widgets, Test and the windows and offscreen platform plugins) for 64-bit
# Windows as shared DLLs from Debian's qt6-base source, into the cache. Prints the prefix.
# Debian's own Qt provides the host tools (moc, rcc, uic).
set -eu
# shellcheck source=common.sh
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
WINE_WINTAB=/usr/include/wine/wine/windows
# Every input of the build: the source's version, the flags, the toolchain file and packages, the
# host tools and the headers written into the source.
KEY=$(flags_key "$QT_VERSION" "$QT_FLAGS" "$(cat "$WIN_SCRIPTS/mingw-w64.cmake")" \
  "$(toolchain_versions)" \
  "$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)" \
  "$(cat "$WIN_SCRIPTS/wintab.h" "$WINE_WINTAB/wintab.h" "$WINE_WINTAB/pktdef.h")")
QT_DIR="$TESSARO_WIN_CACHE/qt-$QT_VERSION-$KEY"
QT_PREFIX="$QT_DIR/prefix"
if [ -e "$QT_DIR/done" ]; then
  echo "$QT_PREFIX"
  exit 0
fi

QT_SRC=$(qt_source)
mkdir -p "$QT_DIR"
# Debian's repacked source lacks the Wintab headers of the windows platform plugin; Wine's
# (LGPL) headers stand in, behind wintab.h here, which adds the few Wine-only macros they use.
# Written on every build, so that the source holds what the cache key says.
WINTAB="$QT_SRC/src/3rdparty/wintab"
mkdir -p "$WINTAB"
cp "$WIN_SCRIPTS/wintab.h" "$WINTAB/wintab.h"
cp "$WINE_WINTAB/wintab.h" "$WINTAB/wine_wintab.h"
cp "$WINE_WINTAB/pktdef.h" "$WINTAB/pktdef.h"

log "Building Qt $QT_VERSION for Windows in $QT_DIR (log: $QT_DIR/build.log)" >&2
start=$(date +%s)
# An unfinished build folder is taken up where it stopped: Ninja builds only what is missing.
{
  # shellcheck disable=SC2086 # QT_FLAGS: one option a word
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
