#!/bin/sh
# The Debian package from `cpack -G DEB`: its files, its dependencies, a valid menu entry, and
# the packaged executable, unpacked into a temporary root, starts and shows its main window.
# Usage: test_package.sh CPACK BUILD_DIR DRIVER_PLUGIN
set -eu
cpack=$1 build=$2 driver=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The package and CPack's scratch folder go to the temporary folder, not the build tree.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
set -- "$tmp"/out/*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "expected one .deb, found: $*"
deb=$1

# Exactly these files, nothing of the build (libraries, tests, benchmarks) besides.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$tmp/files"
cat >"$tmp/want" <<LIST
./usr/bin/tessaro
./usr/share/applications/tessaro.desktop
./usr/share/icons/hicolor/16x16/apps/tessaro.png
./usr/share/icons/hicolor/256x256/apps/tessaro.png
./usr/share/icons/hicolor/32x32/apps/tessaro.png
./usr/share/icons/hicolor/48x48/apps/tessaro.png
./usr/share/metainfo/org.tessaro.Tessaro.metainfo.xml
LIST
diff -u "$tmp/want" "$tmp/files" >&2 || fail "the package's files"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins ffmpeg fonts-noto-cjk; do
  echo "$depends" | grep -Eq "(^|, |\| )$needed( |,|$)" || fail "Depends lacks $needed: $depends"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/tessaro" ] || fail "usr/bin/tessaro not executable"
for size in 16 32 48 256; do
  icon=$root/usr/share/icons/hicolor/${size}x$size/apps/tessaro.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "icon ${size}x$size: $(file -b "$icon")"
done

desktop=$root/usr/share/applications/tessaro.desktop
# desktop-file-validate reports errors and hints alike; the entry must draw neither.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Name=テッサロ' "$desktop" || fail "Name is not テッサロ"
grep -qx 'Exec=tessaro' "$desktop" || fail "Exec is not tessaro"
grep -qx 'Icon=tessaro' "$desktop" || fail "Icon is not tessaro"
grep -qx 'Categories=AudioVideo;Audio;Video;AudioVideoEditing;' "$desktop" || fail "Categories"

# The AppStream data: valid (offline: the screenshots' host is not asked), naming the menu entry
# and the summary in both languages.
metainfo=$root/usr/share/metainfo/org.tessaro.Tessaro.metainfo.xml
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
grep -q '<launchable type="desktop-id">tessaro.desktop</launchable>' "$metainfo" ||
  fail "metainfo names no tessaro.desktop"
grep -q '<summary xml:lang="ja">' "$metainfo" || fail "metainfo has no Japanese summary"
grep -q '<release version="[0-9.]*" date=' "$metainfo" || fail "metainfo has no release"

# Start the packaged program for a user of its own, worked by the driver plugin (from a folder of
# its own, through Qt's generic-plugin variable): the main window is shown, no box comes up (a
# failed start or another instance would show one), and it ends with code 0 when closed as a
# user closes it. Creating the main window creates the data folder.
home=$tmp/home
mkdir -p "$home/Documents" "$tmp/run" "$tmp/plugins/generic"
chmod 700 "$tmp/run"
cp "$driver" "$tmp/plugins/generic/"
printf 'wait-main\nclose\n' >"$tmp/show.script"
rc=0
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$tmp/run QT_QPA_PLATFORM=offscreen \
  QT_PLUGIN_PATH=$tmp/plugins QT_QPA_GENERIC_PLUGINS=tessarodriver \
  TESSARO_DRIVER_SCRIPT=$tmp/show.script TESSARO_DRIVER_LOG=$tmp/show.log \
  timeout 180 "$root/usr/bin/tessaro" >"$tmp/run.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { cat "$tmp/show.log" "$tmp/run.log" >&2; fail "tessaro: exit $rc"; }
printf '%s\n' "start $tmp/show.script" main close 'done' end >"$tmp/show.want"
diff "$tmp/show.want" "$tmp/show.log" >&2 || { cat "$tmp/run.log" >&2; fail "driver log"; }
[ -d "$home/Documents/TESSARO" ] || fail "no data folder"
echo "PASS"
