#!/bin/sh
# `cmake --install` into a temporary prefix puts the executable, the menu entry and the icons in
# place, and the installed program still finds a converter bundled as bin/lib/ffmpeg before the
# one on the PATH.
# Usage: test_install.sh CMAKE BUILD_DIR PRINT_CONVERTER
set -eu
cmake=$1 build=$2 print_converter=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tmp=$(cd "$tmp" && pwd -P)  # the lookup reports the executable's real folder
prefix=$tmp/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install"; }

[ -x "$prefix/bin/tessaro" ] || fail "bin/tessaro missing or not executable"
[ -f "$prefix/share/applications/tessaro.desktop" ] || fail "tessaro.desktop missing"
for size in 16 32 48 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/tessaro.png" ] || fail "icon $size missing"
done

# The lookup depends on the executable's own folder: ask from beside the installed tessaro.
cp "$print_converter" "$prefix/bin/print_converter"
mkdir "$tmp/path"
printf '#!/bin/sh\nexit 0\n' >"$tmp/path/ffmpeg"
chmod +x "$tmp/path/ffmpeg"
lookup() { PATH="$tmp/path:$PATH" "$prefix/bin/print_converter"; }

got=$(lookup)
[ "$got" = "$tmp/path/ffmpeg" ] || fail "no bundled converter: got '$got', want the PATH's"

mkdir "$prefix/bin/lib"
printf '#!/bin/sh\nexit 0\n' >"$prefix/bin/lib/ffmpeg"
chmod -x "$prefix/bin/lib/ffmpeg"
got=$(lookup)
[ "$got" = "$tmp/path/ffmpeg" ] || fail "non-executable lib/ffmpeg: got '$got', want the PATH's"

chmod +x "$prefix/bin/lib/ffmpeg"
got=$(lookup)
[ "$got" = "$prefix/bin/lib/ffmpeg" ] || fail "bundled converter: got '$got'"
echo "PASS"
