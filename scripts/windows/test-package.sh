#!/bin/sh
# Checks the installer and the portable zip under Wine: a silent install puts the files, the
# Start-menu entry and the uninstall entry in place, the installed tessaro.exe starts (offscreen)
# and converts a tone with its lib\ffmpeg.exe into a file Debian's ffprobe reads as AAC in 3GPP,
# a silent uninstall takes away what was installed and leaves Documents\TESSARO\config.ini; the
# zip holds the same files as the installer.
#   test-package.sh SETUP_EXE ZIP STAGE_DIR
set -eu
. "$(dirname "$0")/common.sh"
setup=$1 zip=$2 stage=$3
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
grep -qx codec_name=aac "$tmp/probe" && grep -qx sample_rate=16000 "$tmp/probe" &&
  grep -qx channels=1 "$tmp/probe" && grep -qx TAG:major_brand=3gp4 "$tmp/probe" ||
  { cat "$tmp/probe" >&2; fail "ffprobe: not AAC 16 kHz mono in 3GPP"; }

log "The installed tessaro.exe starts"
wine "$dir/tessaro.exe" >"$tmp/run.log" 2>&1 &
pid=$!
i=0
while [ ! -f "$docs/TESSARO/config.ini" ] && [ ! -d "$docs/TESSARO" ]; do
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/run.log" >&2; fail "tessaro.exe ended at start-up"; }
  i=$((i + 1))
  [ $i -le 600 ] || fail "no Documents\\TESSARO after 60 s"
  sleep 0.1
done
sleep 5
kill -0 "$pid" 2>/dev/null || { cat "$tmp/run.log" >&2; fail "tessaro.exe ended after start-up"; }
wineserver -k || true
wait "$pid" 2>/dev/null || true
pid=""
# The user's settings, as the program or the user left them.
[ -f "$docs/TESSARO/config.ini" ] || printf '[CONF]\r\nCARRIER=0\r\n' >"$docs/TESSARO/config.ini"
cp "$docs/TESSARO/config.ini" "$tmp/config.ini"

log "Silent uninstall"
wine "$dir/uninstall.exe" /S
wineserver -w
sleep 2
[ ! -e "$dir" ] || { find "$dir" >&2; fail "the uninstaller left files behind"; }
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu entry"
cmp -s "$docs/TESSARO/config.ini" "$tmp/config.ini" || fail "config.ini was not left alone"

log "The portable zip"
unzip -q "$zip" -d "$tmp/zip"
(cd "$tmp/zip/Tessaro" && find . -type f | sort) >"$tmp/zipped"
diff -u "$tmp/want" "$tmp/zipped" >&2 || fail "the zip's files differ from the installer's"
echo PASS
