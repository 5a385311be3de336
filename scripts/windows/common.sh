# shellcheck shell=sh
# shellcheck disable=SC2034 # the settings are used by the scripts that source this file
# Shared settings of the Windows build scripts; sourced, not run.
# The cache lives outside the repository and survives `git clean`; override with
# TESSARO_WIN_CACHE. Each built component sits in a folder named by its version and a hash of
# its build flags, so a changed flag builds anew and an unchanged one is reused.
TESSARO_WIN_CACHE="${TESSARO_WIN_CACHE:-/var/cache/tessaro-win}"
WIN_SCRIPTS="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$WIN_SCRIPTS/../.." && pwd)"
WIN_BUILD_DIR="${TESSARO_WIN_BUILD_DIR:-$REPO/build-win}"
WIN_JOBS="${TESSARO_WIN_JOBS:-2}"
QT_VERSION=6.4.2
FFMPEG_VERSION=5.1.9
MINGW=x86_64-w64-mingw32
# Heavy compiles yield to everything else on the machine.
NICE="nice -n 19"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# Sourcing this file changes nothing on the machine; the steps that write to the cache call this
# first. /var/cache belongs to root: a user's first run makes the cache folder its own.
make_cache_dir() {
  if [ ! -d "$TESSARO_WIN_CACHE" ] && ! mkdir -p "$TESSARO_WIN_CACHE" 2>/dev/null; then
    $SUDO mkdir -p "$TESSARO_WIN_CACHE"
    $SUDO chown "$(id -u):$(id -g)" "$TESSARO_WIN_CACHE"
  fi
}

log() { printf '== %s %s\n' "$(date -u +%H:%M:%S)" "$*"; }

# Windows separators: to_backslashes turns every "/" of its input into "\"; winpath PATH prints
# the Linux path as Wine's drive Z: sees it.
# shellcheck disable=SC1003 # '\\' is the one backslash tr writes, no quote is escaped
to_backslashes() { tr / '\\'; }
winpath() { printf 'Z:%s\n' "$1" | to_backslashes; }

# Prints a short hash of its arguments (one a line), for the cache keys.
flags_key() {
  { printf '%s\n' "$@"; } | sha256sum | cut -c1-10
}

# The cross toolchain's packages with their versions (compilers, Windows headers and libraries,
# binutils): part of every cache key, since what another toolchain builds is another build.
toolchain_versions() {
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
}

# Downloads Debian's source package PKG of upstream version UPSTREAM into DEST. apt-get source
# takes an exact version only, so the Debian revision is looked up first.
fetch_debian_source() {
  pkg=$1 upstream=$2 dest=$3
  version=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' |
    while read -r v; do
      u=${v#*:}
      u=${u%-*}
      [ "${u%%+*}" = "$upstream" ] && echo "$v"
    done | head -1)
  [ -n "$version" ] || {
    echo "apt knows no source of $pkg $upstream: is deb-src set up (build.sh deps)?" >&2
    return 1
  }
  (cd "$dest" && apt-get source --download-only "$pkg=$version" >&2)
}

# Prints the folder of Debian's qt6-base source in the cache, fetching and unpacking it first
# when it is not there (a cache whose Qt was built on another machine may come without it).
qt_source() {
  make_cache_dir
  src="$TESSARO_WIN_CACHE/src"
  mkdir -p "$src"
  if [ ! -d "$src/qtbase-everywhere-src-$QT_VERSION" ]; then
    log "Fetching Debian's qt6-base source" >&2
    fetch_debian_source qt6-base "$QT_VERSION" "$src"
    tar -C "$src" -xf "$src"/qt6-base_"$QT_VERSION"*.orig.tar.xz
  fi
  echo "$src/qtbase-everywhere-src-$QT_VERSION"
}

# Wine without a display or a console: Qt's offscreen platform, test logs on stderr, a Japanese
# font. Wine 8 hands no QT_* variable to Windows programs, so they travel as WINEQT_*.
wine_env() {
  make_cache_dir
  export WINEPREFIX="${WINEPREFIX:-$TESSARO_WIN_CACHE/wineprefix}"
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  export WINEQT_QPA_PLATFORM=offscreen
  export WINEQT_FORCE_STDERR_LOGGING=1
  export WINEQT_QPA_FONTDIR="Z:$TESSARO_WIN_CACHE/fonts"
  # Japanese Windows: ANSI code page 932 (Shift-JIS), as on the systems Tessaro is made for.
  export LC_ALL=ja_JP.UTF-8
  export DISPLAY=
  mkdir -p "$TESSARO_WIN_CACHE/fonts"
  [ -e "$TESSARO_WIN_CACHE/fonts/NotoSansCJK-Regular.ttc" ] ||
    ln -sf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$TESSARO_WIN_CACHE/fonts/"
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    log "Creating the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  # Without a display Wine has no driver for windows, so no program could make a window of the
  # system's own (the task bar test needs one). The null driver gives windows that are never
  # drawn; it is taken when a Wine session starts, so it is set in a session of its own.
  if ! grep -qs '^"Graphics"="null"' "$WINEPREFIX/user.reg"; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w || true
  fi
  # Wine points the documents folder at the Linux home; the tests and the installer's check get
  # a folder of the prefix's own, so Documents\TESSARO stays inside the prefix.
  docs="$WINEPREFIX/drive_c/users/$(id -un)/Documents"
  if [ -L "$docs" ]; then
    rm "$docs"
    mkdir -p "$docs"
  fi
}
