#!/bin/sh
# Checks the shipped ffmpeg.exe under Wine: every quality preset, each from another of the
# source types Tessaro takes (WAV, MP3, AVI, FLV, MPG/MPEG, VOB, MP4, M4A), with the arguments
# Tessaro passes; Debian's ffprobe then reads each output as AAC with the preset's channels and
# rate in a 3GPP (3gp4) or 3GPP2 (3g2a) file. The presets and the arguments come from Tessaro's
# own code through print_presets.exe (tools/print_presets.cpp). FFmpeg drops unknown component
# names from its configure line without a word; this is where a missing demuxer or decoder shows,
# and a missing filter of even loudness.
#   test-ffmpeg.sh FFMPEG_EXE PRINT_PRESETS_EXE
set -eu
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
exe=$1 presets=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
wine_env
cd "$tmp"

make() { ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 "$@"; }
video="-f lavfi -i testsrc=size=320x240:rate=25:duration=2"
make -c:a pcm_s16le "曲 a.wav"
make -c:a libmp3lame "b.mp3"
# shellcheck disable=SC2086 # video: one option a word
{
  make $video -c:v mpeg4 -c:a libmp3lame -shortest "c.avi"
  make $video -c:v flv -c:a libmp3lame -ar 44100 -shortest "d.flv"
  make $video -c:v flv -c:a adpcm_swf -ar 22050 -shortest "e.flv"
  make $video -c:v mpeg1video -c:a mp2 -f mpeg -shortest "f.mpg"
  make $video -c:v mpeg2video -c:a mp2 -f vob -shortest "g.mpeg"
  make $video -target ntsc-dvd -shortest "VTS_01_1.VOB"
  make $video -c:v mpeg4 -c:a aac -shortest "h.mp4"
}
make -c:a aac "i.m4a"

# The file each preset converts from, one source type each.
cat >"$tmp/sources" <<'SOURCES'
1 曲 a.wav
2 b.mp3
3 c.avi
4 d.flv
5 e.flv
7 f.mpg
8 g.mpeg
9 VTS_01_1.VOB
10 h.mp4
11 i.m4a
SOURCES

# Wine and ffmpeg.exe read no input here: the loops below feed their own lines.
wine "$presets" </dev/null >"$tmp/presets" || { echo "FAIL print_presets.exe" >&2; exit 1; }
[ -s "$tmp/presets" ] || { echo "FAIL print_presets.exe printed no preset" >&2; exit 1; }
failed=0
while read -r code container channels rate bitrate; do
  source=$(sed -n "s/^$code //p" "$tmp/sources")
  if [ -z "$source" ]; then
    echo "FAIL preset $code: no source file assigned to it here" >&2
    failed=1
    continue
  fi
  out="out$code.$container"
  wine "$presets" "$code" "$source" "$out" </dev/null >"$tmp/args" ||
    { echo "FAIL print_presets.exe $code" >&2; exit 1; }
  set --
  while IFS= read -r argument; do set -- "$@" "$argument"; done <"$tmp/args"
  if ! wine "$exe" -v error "$@" </dev/null 2>"$tmp/err"; then
    echo "FAIL preset $code from $source: ffmpeg.exe $*: $(cat "$tmp/err")" >&2
    failed=1
    continue
  fi
  brand=3gp4
  [ "$container" = 3g2 ] && brand=3g2a
  got=$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate:format_tags=major_brand \
    -of csv=p=0:nk=1 "$out" | tr '\n' ' ')
  want="aac,$rate,$channels $brand "
  if [ "$got" = "$want" ]; then
    echo "ok   preset $code ($bitrate) from $source: $got"
  else
    echo "FAIL preset $code from $source: got '$got', want '$want'" >&2
    failed=1
  fi
done <"$tmp/presets"

# Even loudness: the meter and its metadata printer with the null muxer for the measure, and the
# format, gain and limiter filters for the conversion (tst_loudness runs them under Wine).
wine "$exe" -hide_banner -filters </dev/null >"$tmp/filters" 2>&1 || true
wine "$exe" -hide_banner -muxers </dev/null >"$tmp/muxers" 2>&1 || true
for filter in ebur128 ametadata aformat volume alimiter aresample; do
  if grep -q "^ [.A-Z|]* $filter " "$tmp/filters"; then
    echo "ok   filter $filter"
  else
    echo "FAIL filter $filter is missing" >&2
    failed=1
  fi
done
if grep -q "^  E null " "$tmp/muxers"; then
  echo "ok   muxer null"
else
  echo "FAIL muxer null is missing" >&2
  failed=1
fi
exit $failed
