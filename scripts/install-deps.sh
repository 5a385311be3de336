#!/bin/sh
# Installs the Debian packages Tessaro needs to build, run and test, when they are missing.
set -eu
PACKAGES="g++ clang libclang-rt-14-dev clang-format shellcheck cmake make qt6-base-dev qt6-base-private-dev qt6-translations-l10n ffmpeg fonts-noto-cjk xvfb xauth dbus-daemon at-spi2-core python3-pyatspi orca speech-dispatcher xdotool dvdauthor dosfstools fusefat valgrind desktop-file-utils appstream dpkg-dev file"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
# shellcheck disable=SC2086 # one word per package
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
