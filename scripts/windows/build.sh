#!/bin/sh
# Builds Tessaro for 64-bit Windows on Debian 12, tests it under Wine and makes the installer and
# the portable zip:
#
#   ./scripts/windows/build.sh [STEP...]
#
# Steps, all of them in this order when none is named:
#   deps     the Debian packages (MinGW-w64, Ninja, Wine, NSIS, ...) and the deb-src entry
#   qt       Qt for Windows from Debian's qt6-base source, into the cache (built once)
#   ffmpeg   ffmpeg.exe from Debian's ffmpeg source, into the cache (built once), and a
#            fuller one with ffprobe.exe that the tests make and read their media with
#   app      tessaro.exe and the tests, in build-win/, laid out in build-win/stage/Tessaro
#   test     the shipped ffmpeg.exe with every preset (test-ffmpeg.sh), then the tests through
#            CTest under Wine, headless
#   package  the NSIS installer and the portable zip, in build-win/
#   check    installs the installer under Wine, converts a file through the installed window,
#            starts a second instance, uninstalls (test-package.sh)
#
# The cache is /var/cache/tessaro-win (TESSARO_WIN_CACHE), the build folder build-win/
# (TESSARO_WIN_BUILD_DIR). Heavy compiles run under `nice -n 19` with two jobs
# (TESSARO_WIN_JOBS). TESSARO_WERROR=ON (CI) makes warnings errors in the app step; as with
# ./scripts/build.sh, unset leaves the build folder as it was configured.
set -eu
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

# Prints the archive of each apt entry of TYPE (deb or deb-src) that serves SUITE: deb822
# stanzas first (not those with "Enabled: no"), then one-line entries (options in brackets, as in
# "deb [arch=amd64 signed-by=KEY] URI SUITE", skipped).
apt_archives() {
  type=$1 suite=$2
  awk -v type="$type" -v suite="$suite" '
    function flush() {
      if (enabled != "no" && (" " types " ") ~ (" " type " ") && (" " suites " ") ~ (" " suite " "))
        print uris
      types = suites = uris = enabled = ""
    }
    FNR == 1 || /^[ \t]*$/ { flush() }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
    /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
    /^URIs:/ { sub(/^URIs:[ \t]*/, ""); split($0, u, " "); uris = u[1] }
    /^Enabled:/ { sub(/^Enabled:[ \t]*/, ""); enabled = $0 }
    END { flush() }' /etc/apt/sources.list.d/*.sources 2>/dev/null
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v type="$type" -v suite="$suite" '$1 == type {
      sub(/^[^ \t]+[ \t]+(\[[^]]*\][ \t]*)?/, "")
      if ($2 == suite) print $1
    }'
}

step_deps() {
  # Debian's source packages of Qt and FFmpeg come through deb-src for the same archive and
  # suite as the binary packages.
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ -z "$(apt_archives deb-src "$suite")" ]; then
    uri=$(apt_archives deb "$suite" | head -1)
    [ -n "$uri" ] || { echo "apt has no Debian archive for $suite to add deb-src for" >&2; return 1; }
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
      "$uri" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg |
      $SUDO tee /etc/apt/sources.list.d/tessaro-win-src.sources >/dev/null
  fi
  packages="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    cmake ninja-build make pkgconf dpkg-dev xz-utils wine wine64 libwine-dev nsis zip unzip
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-noto-cjk ffmpeg dvdauthor locales"
  log "Installing the Debian packages"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $packages
  # Wine takes its Windows locale, and so the ANSI code page, from the Linux one.
  if ! locale -a | grep -qi '^ja_JP.utf8$'; then
    grep -qs '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
      echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
}

# Each builds its part into the cache when it is not there yet, and prints where it is.
build_qt() { "$WIN_SCRIPTS/build-qt.sh"; }
build_ffmpeg() { "$WIN_SCRIPTS/build-ffmpeg.sh" "$@"; }

# The compiler's runtime DLLs, wherever this compiler keeps them. For a file it does not know,
# the compiler prints the bare name back.
mingw_runtime() {
  for dll in libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    path=$("$MINGW-g++-posix" -print-file-name="$dll")
    case $path in /*) ;; *) path="" ;; esac
    [ -f "$path" ] || { echo "$MINGW-g++-posix knows no $dll" >&2; return 1; }
    echo "$path"
  done
}

step_app() {
  qt=$(build_qt)
  LAUNCHER=""
  command -v ccache >/dev/null && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  ff=$(build_ffmpeg ship)
  runtime=$(mingw_runtime)
  log "Building Tessaro for Windows in $WIN_BUILD_DIR"
  # Qt's toolchain file loads ours for the compilers; named here so that the cached Qt does not
  # depend on where the repository was when it was built. CMake reads a toolchain only when a
  # folder is first configured and keeps where it found Qt: a folder made for another Qt build
  # is configured afresh.
  toolchain="$qt/lib/cmake/Qt6/qt.toolchain.cmake"
  fresh=""
  if [ -f "$WIN_BUILD_DIR/CMakeCache.txt" ] &&
    ! grep -qxF "Qt6Core_DIR:PATH=$qt/lib/cmake/Qt6Core" "$WIN_BUILD_DIR/CMakeCache.txt"; then
    log "$WIN_BUILD_DIR was configured for another Qt: configuring it afresh"
    fresh="--fresh"
  fi
  cmake ${fresh:+"$fresh"} -S "$REPO" -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$WIN_SCRIPTS/mingw-w64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$WIN_SCRIPTS/wine-test.sh" $LAUNCHER \
    ${TESSARO_WERROR:+"-DTESSARO_WERROR=$TESSARO_WERROR"} >/dev/null
  $NICE cmake --build "$WIN_BUILD_DIR" -j"$WIN_JOBS"

  # The layout windeployqt makes: Qt's DLLs and the compiler's runtime beside the executable,
  # the plugins in their folders, Qt's Japanese texts in translations\; the converter in lib\.
  stage="$WIN_BUILD_DIR/stage/Tessaro"
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/lib" "$stage/licenses"
  cp "$WIN_BUILD_DIR/app/tessaro.exe" "$stage/"
  for m in Core Gui Widgets; do cp "$qt/bin/Qt6$m.dll" "$stage/"; done
  # shellcheck disable=SC2086 # one path a line, none with blanks
  cp $runtime "$stage/"
  cp "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
  cp "$qt"/plugins/styles/*.dll "$stage/styles/"
  cp /usr/share/qt6/translations/qtbase_ja.qm "$stage/translations/"
  cp "$ff/bin/ffmpeg.exe" "$stage/lib/"
  "$MINGW-strip" "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll "$stage/lib/ffmpeg.exe"
  qt_src=$(qt_source)
  cp "$qt_src/LICENSES/LGPL-3.0-only.txt" "$stage/licenses/Qt-LGPL-3.0.txt"
  cp "$qt_src/LICENSES/GPL-3.0-only.txt" "$stage/licenses/Qt-GPL-3.0.txt"
  cp "$ff/COPYING.LGPLv2.1" "$stage/licenses/FFmpeg-LGPL-2.1.txt"
  cp "$ff/LICENSE.md" "$stage/licenses/FFmpeg-LICENSE.md"
  sed -e "s/@QT_VERSION@/$QT_VERSION/g; s/@FFMPEG_VERSION@/$FFMPEG_VERSION/g" \
    "$WIN_SCRIPTS/SOURCES.txt.in" >"$stage/licenses/SOURCES.txt"
  log "Staged in $stage"
}

# CTest runs each test through Wine; Qt's DLLs, the compiler's runtime and the tests' ffmpeg.exe
# and ffprobe.exe are found on WINEPATH. The tests that check what users get are told where the
# staged (shipped) ffmpeg.exe is.
step_test() {
  qt=$(build_qt)
  fftest=$(build_ffmpeg test)
  runtime=$(mingw_runtime)
  wine_env
  winepath="$(winpath "$qt/bin");$(winpath "$fftest/bin")"
  for dll in $runtime; do winepath="$winepath;$(winpath "$(dirname "$dll")")"; done
  export WINEPATH="$winepath"
  shipped="$WIN_BUILD_DIR/stage/Tessaro/lib/ffmpeg.exe"
  [ -f "$shipped" ] || { echo "build the app step first" >&2; return 1; }
  TESSARO_SHIPPED_FFMPEG=$(winpath "$shipped")
  export TESSARO_SHIPPED_FFMPEG
  # Left out when only some tests are asked for.
  if [ -z "${TESSARO_CTEST_ARGS:-}" ]; then
    log "Checking the shipped ffmpeg.exe with every preset"
    "$WIN_SCRIPTS/test-ffmpeg.sh" "$shipped" "$WIN_BUILD_DIR/tools/print_presets.exe"
  fi
  log "Running the tests under Wine"
  # shellcheck disable=SC2086 # TESSARO_CTEST_ARGS: more ctest options, e.g. "-R tst_joblist"
  (cd "$WIN_BUILD_DIR" && ctest -j"$WIN_JOBS" --output-on-failure --timeout 600 \
    ${TESSARO_CTEST_ARGS:-}) ||
    { wineserver -k || true; return 1; }
  wineserver -w || true
}

step_package() {
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN_BUILD_DIR/CMakeCache.txt")
  stage="$WIN_BUILD_DIR/stage/Tessaro"
  [ -x "$stage/tessaro.exe" ] || { echo "build the app step first" >&2; return 1; }
  # The installer removes exactly what it put there; the lists are made from the staged files.
  # printf, not echo: sh's echo would take the "\f" of "lib\ffmpeg.exe" for a form feed.
  (cd "$stage" && find . -type d ! -name . | sed 's|^\./||' | sort) >"$WIN_BUILD_DIR/dirs.txt"
  (cd "$stage" && find . -type f | sed 's|^\./||' | sort) >"$WIN_BUILD_DIR/files.txt"
  # shellcheck disable=SC2016 # $INSTDIR is NSIS's variable, written as it is
  {
    echo 'SetOutPath "$INSTDIR"'
    (cd "$stage" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "File \"$stage/${f#./}\""
    done
    while read -r d; do
      printf 'SetOutPath "$INSTDIR\\%s"\n' "$(printf '%s' "$d" | to_backslashes)"
      (cd "$stage/$d" && find . -maxdepth 1 -type f | sort) | while read -r f; do
        echo "File \"$stage/$d/${f#./}\""
      done
    done <"$WIN_BUILD_DIR/dirs.txt"
  } >"$WIN_BUILD_DIR/install-files.nsh"
  # shellcheck disable=SC2016 # $INSTDIR is NSIS's variable, written as it is
  {
    to_backslashes <"$WIN_BUILD_DIR/files.txt" | while read -r f; do printf 'Delete "$INSTDIR\\%s"\n' "$f"; done
    sort -r "$WIN_BUILD_DIR/dirs.txt" | to_backslashes | while read -r d; do
      printf 'RMDir "$INSTDIR\\%s"\n' "$d"
    done
  } >"$WIN_BUILD_DIR/uninstall-files.nsh"
  setup="$WIN_BUILD_DIR/tessaro-$version-win64-setup.exe"
  log "Making $setup"
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DOUTFILE="$setup" \
    -DFILES="$WIN_BUILD_DIR/install-files.nsh" -DUNFILES="$WIN_BUILD_DIR/uninstall-files.nsh" \
    -DICON="$REPO/assets/tessaro.ico" -DLICENSE="$stage/licenses/SOURCES.txt" \
    "$WIN_SCRIPTS/tessaro.nsi"
  zip="$WIN_BUILD_DIR/tessaro-$version-win64-portable.zip"
  rm -f "$zip"
  (cd "$WIN_BUILD_DIR/stage" && zip -qr9 "$zip" Tessaro)
  log "Made $zip"
}

step_check() {
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN_BUILD_DIR/CMakeCache.txt")
  "$WIN_SCRIPTS/test-package.sh" "$WIN_BUILD_DIR/tessaro-$version-win64-setup.exe" \
    "$WIN_BUILD_DIR/tessaro-$version-win64-portable.zip" "$WIN_BUILD_DIR/stage/Tessaro" \
    "$WIN_BUILD_DIR/tests/install/driver/tessarodriver.dll"
}

steps="${*:-deps qt ffmpeg app test package check}"
start=$(date +%s)
for step in $steps; do
  step_start=$(date +%s)
  case $step in
    deps) step_deps ;;
    qt) build_qt >/dev/null ;;
    # Two commands, not A && B: set -e does not stop at a failed A of such a list.
    ffmpeg)
      build_ffmpeg ship >/dev/null
      build_ffmpeg test >/dev/null
      ;;
    app) step_app ;;
    test) step_test ;;
    package) step_package ;;
    check) step_check ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
  log "Step $step took $(($(date +%s) - step_start)) s"
done
log "Done ($steps) in $(($(date +%s) - start)) s"
