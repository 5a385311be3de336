#!/bin/sh
# Checks the installer and the portable zip under Wine: a silent install puts the files, the
# Start-menu entry and the uninstall entry in place; the installed lib\ffmpeg.exe makes a file
# Debian's ffprobe reads as AAC in 3GPP; the installed tessaro.exe (offscreen, driven by the test
# driver plugin) converts a dropped file through its window, and a second one shows
# "既に起動しています" and ends while the first runs on; a silent uninstall takes away what was installed and leaves Documents\TESSARO\config.ini; the
# zip holds the same files as the installer.
#   test-package.sh SETUP_EXE ZIP STAGE_DIR DRIVER_DLL
set -eu
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
setup=$1 zip=$2 stage=$3 driver=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A prefix of its own, so that nothing from earlier runs is found.
export WINEPREFIX="$tmp/prefix"
wine_env
user=$(id -un)
docs="$WINEPREFIX/drive_c/users/$user/Documents"
dir="$WINEPREFIX/drive_c/Program Files/Tessaro"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/テッサロ.lnk"

log "Silent install"
wine "$setup" /S
wineserver -w
(cd "$stage" && find . -type f | sort) >"$tmp/want"
(cd "$dir" && find . -type f ! -name uninstall.exe | sort) >"$tmp/got"
diff -u "$tmp/want" "$tmp/got" >&2 || fail "installed files differ from the staged ones"
[ -f "$dir/uninstall.exe" ] || fail "no uninstall.exe"
[ -f "$menu" ] || fail "no Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaro' /v DisplayIcon \
  2>/dev/null | grep -q 'tessaro.exe' || fail "no uninstall entry"

log "The installed lib\\ffmpeg.exe converts a tone"
ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2 -ac 2 "$tmp/tone 曲.wav"
cp "$tmp/tone 曲.wav" "$docs/"
wine "$dir/lib/ffmpeg.exe" -v error -bitexact -y -i "file:C:\\users\\$user\\Documents\\tone 曲.wav" \
  -vn -acodec aac -ac 1 -ar 16000 -ab 64k -f 3gp "file:C:\\users\\$user\\Documents\\tone 曲.3GP"
ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format_tags=major_brand \
  -of default=nw=1 "$docs/tone 曲.3GP" >"$tmp/probe"
{ grep -qx codec_name=aac "$tmp/probe" && grep -qx sample_rate=16000 "$tmp/probe" &&
  grep -qx channels=1 "$tmp/probe" && grep -qx TAG:major_brand=3gp4 "$tmp/probe"; } ||
  { cat "$tmp/probe" >&2; fail "ffprobe: not AAC 16 kHz mono in 3GPP"; }

# The installed tessaro.exe, driven through Qt's generic-plugin option: the test driver (built
# with the tests, never installed) lies in generic\ beside the executable only for these runs.
# Its script and log travel as Windows paths; Wine hands TESSARO_* variables on unchanged.
log "The installed tessaro.exe converts a dropped file through its window"
tab=$(printf '\t')
mkdir -p "$dir/generic" "$docs/TESSARO" "$docs/out"
cp "$driver" "$dir/generic/"
printf '[CONF]\r\nCARRIER=0\r\nQUALITY=2\r\nSAVEDIR=C:\\users\\%s\\Documents\\out\\\r\nOPENDIR=0\r\n' \
  "$user" >"$docs/TESSARO/config.ini"
# Usage: drive SCRIPT LOG [&]; tessaro.exe reads no arguments of its own, -plugin is Qt's.
drive() {
  TESSARO_DRIVER_SCRIPT=$(winpath "$1") TESSARO_DRIVER_LOG=$(winpath "$2") \
    timeout 300 wine "$dir/tessaro.exe" -plugin tessarodriver 2>>"$tmp/run.log"
}
same_log() { diff "$2" "$1" >&2 || { cat "$tmp/run.log" >&2; fail "driver log $1"; }; }
source="C:\\users\\$user\\Documents\\tone 曲.wav"
printf '%s\n' wait-main "drop $source" "click PngBtnConvertMovie" wait-idle log-list close \
  >"$tmp/convert.script"
rc=0
drive "$tmp/convert.script" "$tmp/convert.log" || rc=$?
[ "$rc" -eq 0 ] || { cat "$tmp/convert.log" "$tmp/run.log" >&2; fail "convert run: exit $rc"; }
printf '%s\n' "start $(winpath "$tmp/convert.script")" main "drop $source" dropped \
  "click PngBtnConvertMovie" "box 情報${tab}変換が完了しました" idle "rows 1" \
  "row tone 曲.wav${tab}変換完了" close 'done' end >"$tmp/convert.want"
same_log "$tmp/convert.log" "$tmp/convert.want"
ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format_tags=major_brand \
  -of default=nw=1 "$docs/out/tone 曲.3GP" >"$tmp/probe2" || fail "no output of the window's run"
{ grep -qx codec_name=aac "$tmp/probe2" && grep -qx sample_rate=24000 "$tmp/probe2" &&
  grep -qx channels=2 "$tmp/probe2" && grep -qx TAG:major_brand=3gp4 "$tmp/probe2"; } ||
  { cat "$tmp/probe2" >&2; fail "ffprobe: the window's run did not give AAC 24 kHz stereo 3GPP"; }

log "A second tessaro.exe tells the user and ends; the first runs on"
printf '%s\n' wait-main "wait-file $(winpath "$tmp/release")" close >"$tmp/first.script"
printf '%s\n' wait-main close >"$tmp/second.script"
drive "$tmp/first.script" "$tmp/first.log" &
pid=$!
i=0
until grep -qx main "$tmp/first.log" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -le 600 ] || fail "the first instance did not show its window"
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/run.log" >&2; fail "the first instance ended early"; }
  sleep 0.1
done
rc=0
drive "$tmp/second.script" "$tmp/second.log" || rc=$?
[ "$rc" -eq 0 ] || { cat "$tmp/second.log" >&2; fail "second instance: exit $rc"; }
printf '%s\n' "start $(winpath "$tmp/second.script")" "box 情報${tab}既に起動しています" end \
  >"$tmp/second.want"
same_log "$tmp/second.log" "$tmp/second.want"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended with the second"
touch "$tmp/release"
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || { cat "$tmp/first.log" >&2; fail "first instance: exit $rc"; }
rm -r "$dir/generic"
# The user's settings, as the program or the user left them.
cp "$docs/TESSARO/config.ini" "$tmp/config.ini"

log "Silent uninstall"
wine "$dir/uninstall.exe" /S
wineserver -w
# The uninstaller runs on from a copy of itself, which takes the folder away last.
i=0
while [ -e "$dir" ]; do
  i=$((i + 1))
  [ "$i" -le 300 ] || { find "$dir" >&2; fail "the uninstaller left files behind after 30 s"; }
  sleep 0.1
done
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu entry"
cmp -s "$docs/TESSARO/config.ini" "$tmp/config.ini" || fail "config.ini was not left alone"

log "The portable zip"
unzip -q "$zip" -d "$tmp/zip"
(cd "$tmp/zip/Tessaro" && find . -type f | sort) >"$tmp/zipped"
diff -u "$tmp/want" "$tmp/zipped" >&2 || fail "the zip's files differ from the installer's"
echo PASS
