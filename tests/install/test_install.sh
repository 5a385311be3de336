#!/bin/sh
# `cmake --install` into a temporary prefix puts the executable, the menu entry and the icons in
# place; the installed program, worked through its window by the driver plugin, converts a
# dropped file with Debian's FFmpeg and refuses to run twice; and it still finds a converter
# bundled as bin/lib/ffmpeg before the one on the PATH.
# Usage: test_install.sh CMAKE BUILD_DIR PRINT_CONVERTER DRIVER_PLUGIN
set -eu
cmake=$1 build=$2 print_converter=$3 driver=$4
tmp=$(mktemp -d)
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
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

# --- The installed program, driven through Qt's generic-plugin option -------------------------
# The plugin comes from a folder of its own, never from the prefix; home, documents, settings and
# the single-instance lock all lie in the temporary folder (the runtime folder must be 0700).
# SAVEDIR sends the output there too, OPENDIR=0 keeps the desktop shut.
{ command -v ffmpeg && command -v ffprobe; } >/dev/null || fail "ffmpeg/ffprobe missing"
mkdir -p "$tmp/plugins/generic" "$tmp/home/Documents/TESSARO" "$tmp/out"
mkdir -m 700 "$tmp/run"
cp "$driver" "$tmp/plugins/generic/"
printf '[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=%s/out/\r\nOPENDIR=0\r\n' "$tmp" \
  >"$tmp/home/Documents/TESSARO/config.ini"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen \
  QT_PLUGIN_PATH="$tmp/plugins" QT_QPA_GENERIC_PLUGINS=tessarodriver
# Usage: drive SCRIPT LOG; the driver's own watchdog ends a stuck run, `timeout` a wedged one.
drive() {
  TESSARO_DRIVER_SCRIPT="$1" TESSARO_DRIVER_LOG="$2" timeout 180 "$prefix/bin/tessaro" \
    2>>"$tmp/tessaro.err"
}
tab=$(printf '\t')
# Usage: same_log LOG WANTED; the whole log, so a box nobody expected fails as well.
same_log() {
  diff "$2" "$1" >&2 || { cat "$tmp/tessaro.err" >&2; fail "driver log $1"; }
}

# A tone with a blank and Japanese in its name, dropped on the list and converted with preset 2,
# the default (AAC, 2 channels, 24000 Hz, .3GP). The texts are Msg::Complete and the converted
# job's status.
source="$tmp/音 テスト.wav"
ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2 "$source" || fail "making the tone"
cat >"$tmp/convert.script" <<SCRIPT
wait-main
drop $source
click PngBtnConvertMovie
wait-idle
log-list
close
SCRIPT
rc=0
drive "$tmp/convert.script" "$tmp/convert.log" || rc=$?
[ "$rc" -eq 0 ] || { cat "$tmp/convert.log" "$tmp/tessaro.err" >&2; fail "convert run: exit $rc"; }
printf '%s\n' "start $tmp/convert.script" main "drop $source" dropped \
  "click PngBtnConvertMovie" "box 情報${tab}変換が完了しました" idle "rows 1" \
  "row 音 テスト.wav${tab}変換完了" close 'done' end >"$tmp/convert.want"
same_log "$tmp/convert.log" "$tmp/convert.want"
output="$tmp/out/音 テスト.3GP"
[ -f "$output" ] || fail "no output file: $(ls "$tmp/out")"
entries=stream=codec_type,codec_name,channels,sample_rate:format_tags=major_brand
got=$(ffprobe -v error -show_entries "$entries" -of default=noprint_wrappers=1 "$output" |
  LC_ALL=C sort | tr '\n' ' ')
want="TAG:major_brand=3gp4 channels=2 codec_name=aac codec_type=audio sample_rate=24000 "
[ "$got" = "$want" ] || fail "output streams: got '$got', want '$want'"

# A second instance while the first runs: it tells the user and ends by itself with code 0;
# the first runs on until it is closed.
printf 'wait-main\nwait-file %s\nclose\n' "$tmp/release" >"$tmp/first.script"
# Its window is never meant to show; if it does, it is closed at once and the log tells.
printf 'wait-main\nclose\n' >"$tmp/second.script"
# A simple command, so that $! is timeout itself, which hands a kill on to tessaro.
TESSARO_DRIVER_SCRIPT="$tmp/first.script" TESSARO_DRIVER_LOG="$tmp/first.log" \
  timeout 180 "$prefix/bin/tessaro" 2>>"$tmp/tessaro.err" &
first=$!
i=0
until grep -qx main "$tmp/first.log" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -le 300 ] || fail "the first instance did not show its window"
  kill -0 "$first" 2>/dev/null || fail "the first instance ended early"
  sleep 0.1
done
rc=0
drive "$tmp/second.script" "$tmp/second.log" || rc=$?
[ "$rc" -eq 0 ] || { cat "$tmp/second.log" >&2; fail "second instance: exit $rc"; }
printf '%s\n' "start $tmp/second.script" "box 情報${tab}既に起動しています" end >"$tmp/second.want"
same_log "$tmp/second.log" "$tmp/second.want"
kill -0 "$first" 2>/dev/null || fail "the first instance ended with the second"
touch "$tmp/release"
rc=0
wait "$first" || rc=$?
first=""
[ "$rc" -eq 0 ] || { cat "$tmp/first.log" >&2; fail "first instance: exit $rc"; }
printf '%s\n' "start $tmp/first.script" main "file $tmp/release" close 'done' end >"$tmp/first.want"
same_log "$tmp/first.log" "$tmp/first.want"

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
