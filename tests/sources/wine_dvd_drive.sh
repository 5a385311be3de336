#!/bin/sh
# Puts a DVD-Video disc into Wine's drive D: for the Windows drive test, or takes it out again.
# The disc is a folder authored by Debian's ffmpeg and dvdauthor on the Linux side; Wine reports
# the drive as a CD-ROM when its registry says so, and reads the label from .windows-label.
#   wine_dvd_drive.sh insert DISC_FOLDER | wine_dvd_drive.sh eject
set -eu
: "${WINEPREFIX:?the Windows tests run in a Wine prefix}"
drive="$WINEPREFIX/dosdevices/d:"
case $1 in
  insert)
    disc=$2
    if [ ! -f "$disc/VIDEO_TS/VTS_01_1.VOB" ]; then
      rm -rf "$disc"
      mkdir -p "$disc"
      ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=2 \
        -f lavfi -i sine=frequency=440:duration=2 -target ntsc-dvd "$disc.mpg"
      VIDEO_FORMAT=NTSC dvdauthor -o "$disc" -t "$disc.mpg" >/dev/null 2>&1
      VIDEO_FORMAT=NTSC dvdauthor -o "$disc" -T >/dev/null 2>&1
      rm -f "$disc.mpg"
    fi
    printf 'TESSARO\n' >"$disc/.windows-label"
    ln -sfn "$(cd "$disc" && pwd)" "$drive"
    wine reg add 'HKLM\Software\Wine\Drives' /v d: /t REG_SZ /d cdrom /f >/dev/null 2>&1
    ;;
  eject)
    rm -f "$drive"
    wine reg delete 'HKLM\Software\Wine\Drives' /v d: /f >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 insert DISC_FOLDER | eject" >&2
    exit 2
    ;;
esac
wineserver -w
